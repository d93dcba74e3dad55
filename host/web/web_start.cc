// Where the Web Worker starts the program: the web host on the file the
// user picked, whose name is the one argument and the command tail.
#include <string_view>

#include "host/web/js_worker_link.h"
#include "host/web/web_host.h"
#include "runtime/run_program.h"

int main(int argc, char** argv) {
  static quorvel::host::JsWorkerLink worker;
  static const std::string_view name = argc > 1 ? argv[1] : "";
  static quorvel::host::WebHost host(worker, name);
  quorvel::run_program(host, name);
}
