#pragma once
// The staff console's texts, figures and colour rules, free of widgets so
// that they are tested as tables. Colours are named by role (Tone); the
// widgets turn a role into the palette's colour.
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "api/admin_records.h"

namespace quorvel::admin {

enum class Tone { accent, violet, magenta, success, warning, danger, muted, border };

// A failure as the console shows it: its text form without the first
// "Exception: ".
std::string err(const std::exception& e);
std::string err(std::exception_ptr e);

// Local date and time "07.03.2025 09:05"; "—" for a far-off stand-in.
std::string date(long long unixSeconds);

// A real number in its shortest exact decimal form, a whole number with one
// decimal ("8.0"). Independent of the process locale.
std::string decimal(double value);
// A real number with `digits` decimals ("1.50"), locale-independent.
std::string fixed(double value, int digits);

// ---- Overview ----
// Paid users as a share of all, "12.5%"; "—" without users.
std::string conversionText(long long paid, long long total);
// value / maximum clamped to 0..1; a maximum of 0 counts as full when there
// is a value (used memory of an unknown total) and empty otherwise.
double barFraction(double value, double maximum);
// Success below 0.6, Warning below 0.85, Danger from there.
Tone barTone(double fraction);

struct ServerBar {
  std::string label;
  std::string valueText;
  double fraction = 0;
  Tone tone = Tone::success;
};
// The three bars of the main-server card: CPU load, memory, disk.
std::vector<ServerBar> serverBars(const AdminSystem& system);
// The label–value pairs under the bars; rows without their data are missing.
std::vector<std::pair<std::string, std::string>> serverPairs(const AdminSystem& system, const AdminStats* stats);

// ---- Chart card ----
enum class Series { signups, revenue };
std::vector<long long> seriesValues(const std::vector<AdminDay>& days, Series series);
long long peakOf(const std::vector<long long>& values);
// 2 + value × 88 / peak pixels; 2 when the peak is 0.
double chartBarHeight(long long value, long long peak);
std::string chartHeadline(Series series, long long total);
std::string chartCaption(Series series);
std::string chartTooltip(const std::string& day, long long value, Series series);
Tone seriesTone(Series series);

// ---- Consents ----
// "pd" → "обработка ПД", "marketing" → "рассылка", "autorenew" →
// "автопродление", any other kind unchanged.
std::string consentKindLabel(const std::string& kind);
std::string consentTitle(const AdminConsent& c);
std::string consentLine(const AdminConsent& c);

// ---- Installs ----
struct Share {
  std::string name;
  long long count = 0;
  double fill = 0;     // count / peak (peak at least 1)
  std::string figure;  // "3 · 75%"
};
// Rows of a share list, in the given order. Reads {"name", "count"} entries.
std::vector<Share> shares(const nlohmann::json& list);
// new × 80 / peak + 4 pixels, peak at least 1.
double installBarHeight(long long value, long long peak);
// A whole number of an installs document, 0 when absent or not a number.
long long countOf(const nlohmann::json& doc, const char* key);

// ---- Servers ----
std::string roleLabel(const std::string& role);
Tone roleTone(const std::string& role);
// ip · provider · → exit ip
std::string serverAddressLine(const AdminServer& s);
std::vector<std::pair<std::string, std::string>> serverFigures(const AdminServer& s);
// The reconnect action is offered only for a managed node that is not healthy.
bool offersReconnect(const AdminServer& s);

// ---- Leads ----
struct LeadStatus {
  std::string status;
  std::string label;
  Tone tone;
};
// "new", "in_work", "done", in this order.
const std::vector<LeadStatus>& leadStatuses();
LeadStatus leadStatusOf(const std::string& status);
// The statuses a lead can be moved to, in table order.
std::vector<LeadStatus> leadMoves(const std::string& status);
std::vector<std::string> leadLines(const AdminLead& lead);

// ---- Payments ----
Tone paymentTone(const std::string& status);
// The payment provider's status in Russian ("succeeded" → "оплачен"); a
// status it does not know stays as it came.
std::string paymentStatusText(const std::string& status);
// Whole roubles with the thousands apart: "34 262 ₽".
std::string rub(long long amount);
std::string paymentLine(const AdminPayment& p);

// The leads tab's empty text; `domain` is the site's domain in use.
std::string leadsEmptyText(const std::string& domain);

// ---- Users ----
namespace users {

using Time = std::chrono::system_clock::time_point;

// "0 ГБ" for 0, otherwise gigabytes with two decimals: "1.50 ГБ".
std::string gb(long long bytes);
// Local date "07.03.25"; "—" for a far-off stand-in.
std::string date(Time t);
// "безлимит", "истёк 07.03.25", "ещё 23 ч." or "ещё 12 дн.".
std::string expireText(const std::optional<Time>& end, Time now = std::chrono::system_clock::now());

struct StatusLook {
  std::string label;
  Tone tone;
};
StatusLook statusLook(const std::optional<std::string>& status);

// The e-mail, else "tg:" and the Telegram id, else "tg:?".
std::string rowTitle(const AdminUser& u);
std::string rowLine(const AdminUser& u, Time now = std::chrono::system_clock::now());
// The e-mail, else "tg:" and the Telegram id, else "tg:" and the panel name.
std::string sheetTitle(const AdminUser& u);
std::vector<std::string> sheetInfo(const AdminUser& u, Time now = std::chrono::system_clock::now());
// The e-mail, else the panel name (dialog texts).
std::string accountName(const AdminUser& u);
// A whole number from 1 to 100; none for anything else.
std::optional<long long> parseDeviceLimit(const std::string& text);

// The user detail document (read leniently: the sheet shows what is there).
std::string detailTitle(const nlohmann::json& detail);
std::string detailSubtitle(const nlohmann::json& detail);
std::string deviceSeen(const nlohmann::json& device);
std::string paymentHeadline(const nlohmann::json& payment);
std::string paymentStatusLine(const nlohmann::json& payment);

}  // namespace users

// ---- Staff chat ----
// "• Ноутбук 2.5.1 · Windows 11"; "(до 2.4.9)" for a device that sent no version.
std::string deviceLine(const nlohmann::json& device);
// "Обращение #12" while the title is empty; "#12 · subject" from the thread.
std::string ticketTitle(long long id, const std::string& subject);

// A text field of a JSON document ("" when absent or not text).
std::string textOf(const nlohmann::json& doc, const char* key);
// A whole number of a JSON document, none when absent or not a number.
std::optional<long long> numberOf(const nlohmann::json& doc, const char* key);

}  // namespace quorvel::admin
