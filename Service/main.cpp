// sorvel-service --port 0 --data DIR [--device-key-file FILE]
//                [--catalog DIR] [--catalog-file FILE] [--corpus DIR]
//                [--settings-file FILE] [--passport-users FILE]
//                [--control-key-file FILE]: serves the
// local book service on 127.0.0.1 and prints "listening 127.0.0.1:PORT";
// logs one line per request. The app's device key (for anonymous sign-in)
// comes from the file or $SORVEL_DEVICE_KEY, never the command line. The
// store's catalog takes the EPUBs of the folder and the catalog file's books.
// The settings file, a JSON object of setting names and texts, holds what
// stays off the command line (payment keys and salts, the App Store's key).
// The passport stands outside the service: its users come from the file,
// one "name<TAB>password" a line, so no password shows on the command line.
// With a control key (from its file only), fault tests inject failures
// through /control/v0/ (Core/Header/ControlRoutes.h); off without one.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Service/Core/Header/AccountRoutes.h"
#include "Service/Core/Header/ControlRoutes.h"
#include "Service/Core/Header/SerialRoutes.h"
#include "Service/Core/Header/ServiceCore.h"
#include "Service/Core/Header/StoreBookRoutes.h"

namespace {
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

int usage() {
  std::fprintf(
      stderr,
      "usage: sorvel-service [--port N] --data DIR [--device-key-file FILE] [--catalog DIR]"
      " [--catalog-file FILE] [--corpus DIR] [--settings-file FILE] [--passport-users FILE]"
      " [--control-key-file FILE]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string data, keyFile, catalog, catalogFile, corpus, settingsFile, passportFile,
      controlKeyFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (*end || p < 0 || p > 65535) return usage();
      port = static_cast<int>(p);
    } else if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--device-key-file" && i + 1 < argc) {
      keyFile = argv[++i];
    } else if (a == "--catalog" && i + 1 < argc) {
      catalog = argv[++i];
    } else if (a == "--catalog-file" && i + 1 < argc) {
      catalogFile = argv[++i];
    } else if (a == "--settings-file" && i + 1 < argc) {
      settingsFile = argv[++i];
    } else if (a == "--corpus" && i + 1 < argc) {
      corpus = argv[++i];
    } else if (a == "--passport-users" && i + 1 < argc) {
      passportFile = argv[++i];
    } else if (a == "--control-key-file" && i + 1 < argc) {
      controlKeyFile = argv[++i];
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else {
      return usage();
    }
  }
  if (data.empty()) return usage();
  ServiceCore service(data);
  std::string key;
  if (!keyFile.empty()) {
    std::ifstream in(keyFile);
    if (!in) {
      std::fprintf(stderr, "sorvel-service: cannot read %s\n", keyFile.c_str());
      return 1;
    }
    std::getline(in, key);
  } else if (const char* env = std::getenv("SORVEL_DEVICE_KEY")) {
    key = env;
  }
  if (!key.empty()) service.setSetting(AccountRoutes::kDeviceKeySetting, key);
  if (!settingsFile.empty() && !service.setSettingsFromFile(settingsFile)) {
    std::fprintf(stderr, "sorvel-service: cannot read the settings in %s\n", settingsFile.c_str());
    return 1;
  }
  if (!controlKeyFile.empty()) {
    std::ifstream in(controlKeyFile);
    std::string controlKey;
    if (!in || !std::getline(in, controlKey) || !ControlRoutes::install(service, controlKey)) {
      std::fprintf(stderr, "sorvel-service: no control key of %zu bytes or more in %s\n",
                   ControlRoutes::kMinKeyBytes, controlKeyFile.c_str());
      return 1;
    }
  }
  if (!catalog.empty()) StoreBookRoutes::setCatalogFolder(service, catalog);
  if (!catalogFile.empty()) StoreBookRoutes::setCatalogFile(service, catalogFile);
  service.setLogLines([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  int bound = service.start(port);
  if (!bound) {
    std::fprintf(stderr, "sorvel-service: cannot serve on port %d with data in %s\n", port,
                 data.c_str());
    return 1;
  }
  // After start: the store's tables are made then.
  if (!passportFile.empty()) {
    std::ifstream in(passportFile);
    if (!in) {
      std::fprintf(stderr, "sorvel-service: cannot read %s\n", passportFile.c_str());
      service.stop();
      return 1;
    }
    std::string line;
    for (int n = 1; std::getline(in, line) && n <= 1000; ++n) {
      if (line.empty()) continue;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) {
        std::fprintf(stderr, "sorvel-service: %s line %d holds no tab\n", passportFile.c_str(), n);
        service.stop();
        return 1;
      }
      // A data folder used before keeps its users: those are not made again.
      if (!AccountRoutes::addPassportUser(service, line.substr(0, tab), line.substr(tab + 1)))
        std::fprintf(stderr, "passport user of line %d not made (there already, or not a name)\n",
                     n);
    }
  }
  if (!corpus.empty())
    std::fprintf(stderr, "serials made: %d\n", SerialRoutes::addCorpusSerials(service, corpus));
  std::printf("listening 127.0.0.1:%d\n", bound);
  std::fflush(stdout);
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  service.stop();
  return 0;
}
