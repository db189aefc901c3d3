// Start-up and the main loop live in program.cpp once the rooms below are in.
int main() { return 0; }
