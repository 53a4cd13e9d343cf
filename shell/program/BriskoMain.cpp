// brisko: the pedal editor. It reads no command line; everything it keeps lives in the
// settings store.
#include "shell/BriskoProgram.h"

int main() {
    return ProgramMain(ProgramOptions{});
}
