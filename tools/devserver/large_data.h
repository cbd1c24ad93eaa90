#pragma once
// Large accounts for measuring the client: thousands of servers in one
// account's subscription, a crowded staff console, a long support chat.
// Everything is generated from a fixed seed, so two runs look alike.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::devserver {

class Store;
struct Account;
struct ServerEntry;
struct State;

struct LargeData {
  std::string email = "user@quorvel.test";  // the account that gets the servers, its tickets and the chat
  int servers = 15000;   // generated servers in that account's subscription
  int users = 10000;     // generated accounts (console users)
  int payments = 10000;  // generated payments
  int tickets = 10000;   // generated tickets of the generated users (support desk)
  int leads = 10000;
  int consents = 10000;
  int installs = 10000;
  int ownTickets = 200;  // extra tickets of the account itself (its ticket list)
  int chat = 2000;       // messages of one more ticket of the account
};

// What was added, to report back.
struct LargeDataAdded {
  int64_t chatTicket = 0;  // the ticket that holds the long chat; 0 = none
};

// Adds the data above to the store (on top of what is there). The account is
// made when it does not exist. Throws std::invalid_argument for a count
// outside 0..100000.
LargeDataAdded addLargeData(Store& store, const LargeData& data);

// The generated servers of an account, pointing at `port` on loopback names
// (the local backend's own port: a ping and a TLS check get an answer there).
// Every seventh one sits on a port nobody listens on, so some fail.
std::vector<ServerEntry> bulkServers(const Account& account, int port);

// The generated servers of the account with the most of them (their hosts
// carry loads like the shared ones); none when no account has any.
std::vector<ServerEntry> largestBulk(const State& state);

}  // namespace quorvel::devserver
