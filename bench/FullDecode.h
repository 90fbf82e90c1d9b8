#pragma once

#include "decode/full/FullReply.h"

#include <QByteArray>

#include <cmath>
#include <vector>

// What the benchmarks measure of the full decoding, shared by the timing and
// the instruction count so that both measure the same work.
namespace tarvio {

// The frames of the meter corpus.
std::vector<QByteArray> LoadCorpus();

// Decodes a frame and every record's value: a number, or the text of a date,
// a plain text or the maker's bytes. Returns a sum that depends on all of it.
inline double FullDecode(const QByteArray& frame) {
  const full::FullReply reply = full::DecodeFrame(frame);
  double sum = double(reply.records.size());
  for (const full::Record& record : reply.records) {
    const double number = full::Number(record);
    sum += std::isnan(number) ? double(full::ValueText(reply, record).size()) : number;
  }
  return sum;
}

// The frame decoded and its JSON text, as decode --full prints it.
inline qsizetype FullDecodeJson(const QByteArray& frame) {
  return full::ReplyJson(full::DecodeFrame(frame)).size();
}

}  // namespace tarvio
