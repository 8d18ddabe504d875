#pragma once
// The driver's demo modes, for scripts/demo.sh (see Demo.cpp).
int RunDemo(int Argc, char** Argv);
