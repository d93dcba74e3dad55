#include "host/windows/pipe_state.h"

#include <windows.h>

namespace quorvel::host {

namespace {
// The native query and what it gives for a pipe, as Windows documents them;
// the query is looked up in ntdll when first asked, as no import library
// of the tool chain need bring it.
struct IoStatus {
  union {
    LONG status;
    void* pointer;
  };
  ULONG_PTR information;
};
struct PipeLocalInformation {
  ULONG type;
  ULONG configuration;
  ULONG maximum_instances;
  ULONG current_instances;
  ULONG inbound_quota;
  ULONG read_data_available;
  ULONG outbound_quota;
  ULONG write_quota_available;
  ULONG state;
  ULONG end;
};
constexpr int kFilePipeLocalInformation = 24;
constexpr ULONG kPipeClosingState = 4;
using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatus*, void*, ULONG,
                                           int);

QueryInformationFile the_query() {
  static const QueryInformationFile query = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC const found =
        ntdll ? GetProcAddress(ntdll, "NtQueryInformationFile") : nullptr;
    return reinterpret_cast<QueryInformationFile>(
        reinterpret_cast<void*>(found));
  }();
  return query;
}
}  // namespace

PipeEnd other_end_of(void* pipe) {
  const QueryInformationFile query = the_query();
  if (query == nullptr) return PipeEnd::kUnknown;
  IoStatus io{};
  PipeLocalInformation info{};
  // A status below 0 is a failure: a handle that is no such pipe (Wine's
  // for a Unix pipe), or one opened without the right to read its
  // attributes.
  if (query(pipe, &io, &info, sizeof info, kFilePipeLocalInformation) < 0)
    return PipeEnd::kUnknown;
  return info.state == kPipeClosingState ? PipeEnd::kGone : PipeEnd::kThere;
}

}  // namespace quorvel::host
