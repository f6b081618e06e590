// Quillfold's process entry. The window comes with the application layer.
int main() { return 0; }
