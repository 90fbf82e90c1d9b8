// The full record decoder: one frame, or the telegrams of one reading cut
// from the input, decoded and shown as text and JSON.
#include "FuzzInput.h"

#include "decode/full/FullReply.h"

using namespace tarvio;

namespace {

void Show(const full::FullReply& reply) {
  for (const full::Record& record : reply.records) {
    (void)full::FunctionText(record.function);
    (void)full::QuantityText(reply, record);
    (void)full::UnitText(record);
    (void)full::ValueText(reply, record);
    (void)full::RawText(reply, record);
    (void)full::Number(record);
  }
  (void)full::IdText(reply.header);
  (void)full::ManufacturerText(reply.header);
  (void)full::MediumText(reply.header.medium);
  (void)full::ReplyJson(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const quint8 frames = in.Byte();
  if (frames % 4 == 0) {
    Show(full::DecodeFrame(in.Rest()));
    return 0;
  }
  // Several telegrams, each a length byte and its bytes.
  std::vector<QByteArray> telegrams;
  while (!in.AtEnd()) telegrams.push_back(in.Take(in.Byte()));
  Show(full::DecodeFrames(telegrams));
  return 0;
}
