// QFFileMover: moves one item from a source path to a destination path.
int main() { return 0; }
