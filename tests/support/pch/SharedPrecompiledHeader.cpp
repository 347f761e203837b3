// The translation unit whose build makes the precompiled header that the test programs
// share (zek_test_pch, tests/CMakeLists.txt); it holds nothing of its own.
