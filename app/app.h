#pragma once
namespace wrenchway {
// Parses the command line, runs the game (window or headless) and returns the exit code.
int RunApp(int argc, char** argv);
}
