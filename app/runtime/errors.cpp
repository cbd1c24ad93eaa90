#include "runtime/errors.h"

#include <gio/gio.h>

namespace quorvel {

GioError::GioError(GQuark domain, int code, const std::string& message)
    : Failure(message), errDomain(domain), errCode(code) {}

GioError GioError::take(GError* error) {
  GioError e(error->domain, error->code, error->message ? error->message : "");
  g_error_free(error);
  return e;
}

bool GioError::cancelled() const { return errDomain == G_IO_ERROR && errCode == G_IO_ERROR_CANCELLED; }

void throwIfError(GError* error) {
  if (error) throw GioError::take(error);
}

std::string textOf(const std::exception& e) {
  if (auto f = dynamic_cast<const Failure*>(&e)) return f->textForm();
  return std::string("Exception: ") + e.what();
}

std::string textOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return textOf(ex);
  } catch (...) {
    return "Exception: unknown failure";
  }
}

std::string stripException(const std::string& text) {
  static const std::string prefix = "Exception: ";
  auto at = text.find(prefix);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + text.substr(at + prefix.size());
}

std::string userText(std::exception_ptr e) { return stripException(textOf(e)); }

}  // namespace quorvel
