// One run of the real program in a given program folder, driven like an operator would drive it:
// the program's own start (RunProgram), scripted message boxes and file dialogs, the device simulator
// on a fast clock and the stand-in calculation service on 127.0.0.1 over TLS. The parent test starts
// each phase as a process of its own.
#pragma once

namespace road {
/// The command-line switch that makes the test executable a program run.
inline constexpr const char* kPhaseSwitch = "--phase";
/// Phases: "first", "second", "kill", "faults". Returns the process exit code; a failed check ends the
/// process with 3 and a line on stderr.
int RunPhase(int argc, char** argv);

inline constexpr const char* kPatientName = "Anna Example";
inline constexpr const char* kGroupName = "Ward 7";
inline constexpr const char* kConclusion = "Conclusion typed by the operator.";
inline constexpr const char* kPdfPassword = "pdf-secret-1";
inline constexpr const char* kServicePassword = "road-pass";
/// The simulated USB device's serial number; its number is the login.
inline constexpr const char* kDeviceSerial = "VS000042";
/// A setting changed before the first close and expected at the second start.
inline constexpr const char* kLogoLine = "Road Clinic, Ward 7";
} // namespace road
