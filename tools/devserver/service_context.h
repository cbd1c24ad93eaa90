#pragma once
// What the endpoint groups share: the data and the options of this run.
#include <string>
#include <vector>

namespace quorvel::devserver {

class Store;
class FaultSwitches;
class RequestLog;

struct ServiceOptions {
  std::vector<std::string> extraLinks;  // put in front of every subscription
  int appBuild = 1;                     // build number in the update manifest
  std::string appVersion = "1.0.0";
  std::string packageFile;  // served as the Linux package; "" = none
};

struct ServiceContext {
  Store& store;
  FaultSwitches& faults;
  RequestLog& log;
  ServiceOptions options;
};

}  // namespace quorvel::devserver
