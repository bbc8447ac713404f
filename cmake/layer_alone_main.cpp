// The program each game library is linked into, whole and alone with its declared dependencies, so a
// symbol taken from an undeclared library fails the build (cmake/Layers.cmake).
int main() { return 0; }
