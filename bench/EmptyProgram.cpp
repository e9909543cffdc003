// A program that only starts and exits: what starting a process costs, for
// comparing setconvert's start with (/bin/true on Linux).
int main() { return 0; }
