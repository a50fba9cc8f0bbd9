// Compiles the test programs' shared precompiled header (cmake: vantelo_test_pchs); runs nothing.
int main() { return 0; }
