#pragma once
// Failure types shared by every layer, and the text form a page shows.
#include <exception>
#include <stdexcept>
#include <string>

typedef struct _GError GError;
typedef unsigned int GQuark;

namespace quorvel {

// A failure with its own text form. Pages show textOf(failure) with the first
// "Exception: " removed.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  virtual std::string textForm() const { return what(); }
};

// The ordinary failure: its text form is "Exception: " + message.
class Exception : public Failure {
 public:
  using Failure::Failure;
  std::string textForm() const override { return std::string("Exception: ") + what(); }
};

// A bounded wait ran out of time.
class TimeoutError : public Failure {
 public:
  TimeoutError() : Failure("TimeoutException: the operation timed out") {}
};

// A failed GLib/GIO call, with its error domain and code.
class GioError : public Failure {
 public:
  GioError(GQuark domain, int code, const std::string& message);
  // Takes ownership of `error` and frees it.
  static GioError take(GError* error);
  GQuark domain() const { return errDomain; }
  int code() const { return errCode; }
  bool cancelled() const;

 private:
  GQuark errDomain;
  int errCode;
};

// Throws a GioError made from `error` when it is set (and frees it).
void throwIfError(GError* error);

// Text form of a failure: a Failure's own form, else "Exception: " + what().
std::string textOf(const std::exception& e);
std::string textOf(std::exception_ptr e);
// Removes the first "Exception: " from a text form, as pages show it.
std::string stripException(const std::string& text);
// What a page shows for a failure.
inline std::string userText(const std::exception& e) { return stripException(textOf(e)); }
std::string userText(std::exception_ptr e);

}  // namespace quorvel
