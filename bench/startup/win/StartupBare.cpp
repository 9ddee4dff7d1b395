// The floor: a mingw program that does nothing, importing only what the
// compiler's runtime needs (kernel32, msvcrt).
int main() {
    return 0;
}
