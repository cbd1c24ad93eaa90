// Fuzzes the staff console's record readers: any JSON text gives records or
// the record error, never a crash, an overflow or an uncaught failure.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "api/admin_records.h"

namespace {

template <class Record>
void attempt(const nlohmann::json& doc) {
  try {
    (void)Record::fromJson(doc);
  } catch (const quorvel::RecordError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  using namespace quorvel;
  attempt<AdminStats>(doc);
  attempt<AdminSystem>(doc);
  attempt<AdminDay>(doc);
  attempt<AdminUser>(doc);
  attempt<AdminPayment>(doc);
  attempt<AdminServer>(doc);
  attempt<AdminLead>(doc);
  attempt<AdminConsent>(doc);
  attempt<AdminSupportSummary>(doc);
  return 0;
}
