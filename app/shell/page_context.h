#pragma once
// Everything a page may use, handed to it when it is built: the application
// state, the router (to open other pages and sheets), the page stack it sits
// on (to close itself, show a message, ask for confirmation) and what the
// desktop offers. Pages keep the reference; the context outlives them.
namespace quorvel {

class AppState;
class Router;
class PageStack;
class HostServices;

struct PageContext {
  AppState& state;
  Router& router;
  PageStack& pages;
  HostServices& host;
};

}  // namespace quorvel
