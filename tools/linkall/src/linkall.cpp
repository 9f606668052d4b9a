// Linked with every library of the tree; running it shows the link held.
int main() { return 0; }
