#pragma once

namespace qm {

// Parses the command line and runs the requested command or the application.
int appMain(int argc, char** argv);

}  // namespace qm
