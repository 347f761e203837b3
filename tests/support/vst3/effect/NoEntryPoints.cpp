// A module that exports no VST3 entry points, for the loader's refusal.

extern "C" __attribute__((visibility("default"))) int zekNotAPlugIn()
{
    return 0;
}
