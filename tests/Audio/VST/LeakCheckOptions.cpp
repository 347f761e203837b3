// The leak checker's options for the VST3 test program, read by the sanitizer runtime at
// start-up (environment settings still apply on top; child processes are not affected).
//
// use_tls=0: the bundle tests load and unload the plug-in module many times. The runtime
// of this toolchain then keeps stale dynamic thread-local blocks of unloaded modules, and
// its final leak check crashes reading one ("Tracer caught signal 11") depending on the
// address layout. Without thread-local storage as roots the check stays as strict: an
// object reachable only from thread-local storage would be reported, not hidden.

#if defined(ZEK_SANITIZE)
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
#endif
