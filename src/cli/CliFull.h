#pragma once

#include "cli/CliSupport.h"

// The full decoding on the command line: "decode --full" and "read --full".
// Their options are parsed here; CliReplies.cpp and CliBus.cpp hand over
// when they see --full.
namespace tarvio::cli {

// decode --full HEX...: the reply check, then every record as JSON.
int DecodeFull(const QStringList& args, Io& io);
// read --full: every telegram of each meter, one JSON object per line.
int ReadFull(const QStringList& args, const Options& global, Io& io);

}  // namespace tarvio::cli
