// The translation unit that the test programs' shared precompiled header is
// made for (tests/CMakeLists.txt, kv_test_pch); it has no code of its own.
