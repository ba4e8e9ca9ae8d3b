#pragma once
namespace wrenchway {
// Parses the command line, runs the game (window or headless) and returns the exit code.
int RunApp(int argc, char** argv);
// The exit code of an autopilot run that stopped without progress (report: exit_reason "stuck").
inline constexpr int kExitAutopilotStuck = 6;
}
