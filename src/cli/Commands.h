#pragma once

#include "cli/CliSupport.h"

// The commands of tarvio-cli, one file each (Cli.cpp lists them).
namespace tarvio::cli {

extern const Command kTelegramCommand;
extern const Command kCheckCommand;
extern const Command kDecodeCommand;
extern const Command kScanCommand;
extern const Command kScanSecondaryCommand;
extern const Command kReadCommand;
extern const Command kOrvCommand;
extern const Command kProgramCommand;
extern const Command kSelectCommand;
extern const Command kSetAddressCommand;
extern const Command kDeselectCommand;
extern const Command kAutoAddressCommand;
extern const Command kKorvexCommand;

}  // namespace tarvio::cli
