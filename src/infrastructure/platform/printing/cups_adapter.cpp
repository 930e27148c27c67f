#include "infrastructure/platform/printing/cups_adapter.hpp"

#include <cups/cups.h>

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/app_error.hpp"
#include "core/background.hpp"
#include "core/text.hpp"
#include "infrastructure/platform/printing/texts.hpp"

namespace platform {

namespace {

using core::AppError;
using spooler_texts = core::texts::spooler;

using Clock = std::chrono::steady_clock;

// A server that accepts and then says nothing must not hold a thread for long: every connection
// has a deadline, past which connecting and each read give up. The print thread's is a little
// past the caller's wait, whose answer it would otherwise be.
constexpr auto kPrintGrace = std::chrono::seconds{1};
// How often a read that waits looks at the deadline.
constexpr double kReadSlice = 0.25;

struct Deadline {
    Clock::time_point until;
    bool passed() const { return Clock::now() >= until; }
};

// libcups asks this whenever a read has waited kReadSlice: go on waiting (1) or give up (0).
int keep_waiting(http_t*, void* deadline) {
    return static_cast<const Deadline*>(deadline)->passed() ? 0 : 1;
}

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// The server named by CUPS_SERVER or the client configuration, read afresh for this connection
// (libcups would otherwise keep the first answer of the thread). `deadline` must outlive it.
Http connect_server(const Deadline& deadline) {
    cupsSetServer(nullptr);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline.until - Clock::now());
    if (left.count() <= 0) return nullptr;
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           static_cast<int>(left.count()), nullptr));
    if (http) {
        httpSetTimeout(http.get(), kReadSlice, &keep_waiting, const_cast<Deadline*>(&deadline));
    }
    return http;
}

// What the server says of a job it has accepted.
enum class JobState {
    printing,  // pending, held, processing or stopped: not printed yet
    printed,
    // The server no longer knows the job: one that keeps no job history forgets a job the
    // moment it has printed it. A job cancelled or aborted is kept until the answer is read.
    forgotten,
    ended_unprinted,  // cancelled or aborted
    no_answer,
};

JobState job_state(http_t* http, const std::string& printer, int job_id) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", printer.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const kWanted[] = {"job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                  kWanted);
    ipp_t* response = cupsDoRequest(http, request, "/");  // frees the request
    const ipp_status_t status = cupsLastError();
    ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    const int state = attr != nullptr ? ippGetInteger(attr, 0) : 0;
    ippDelete(response);
    if (attr == nullptr) {
        return status == IPP_STATUS_ERROR_NOT_FOUND ? JobState::forgotten : JobState::no_answer;
    }
    switch (state) {
        case IPP_JSTATE_COMPLETED: return JobState::printed;
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED: return JobState::ended_unprinted;
        default: return JobState::printing;
    }
}

bool done(JobState state) { return state == JobState::printed || state == JobState::forgotten; }

// The whole attempt, on the print thread: the queue must exist, the job is created, the bytes
// go in as one raw document, the server must accept the finished document, and the job must
// end printed — a printer that takes the bytes and never lets go does not count as printed.
void send_document(const std::string& printer, const std::string& document,
                   const std::vector<std::uint8_t>& bytes, const CupsWaits& waits) {
    const auto started = Clock::now();
    const Deadline deadline{started + waits.print + kPrintGrace};
    const Deadline job_deadline{started + waits.job};
    const Http http = connect_server(deadline);
    if (!http) throw AppError::PrinterUnavailable(printer);
    cups_dest_t* dest = cupsGetNamedDest(http.get(), printer.c_str(), nullptr);
    if (dest == nullptr) throw AppError::PrinterUnavailable(printer);
    cupsFreeDests(1, dest);

    const int job_id = cupsCreateJob(http.get(), printer.c_str(), document.c_str(), 0, nullptr);
    if (job_id == 0) {
        throw AppError::SpoolerError(spooler_texts::kDocumentNotStarted, printer);
    }
    if (cupsStartDocument(http.get(), printer.c_str(), job_id, document.c_str(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(http.get(), printer.c_str(), job_id, 0);
        throw AppError::SpoolerError(spooler_texts::kPageNotStarted, printer);
    }
    const http_status_t written =
        cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const ipp_status_t finished = cupsFinishDocument(http.get(), printer.c_str());
    if (written != HTTP_STATUS_CONTINUE) {
        throw AppError::SpoolerError(spooler_texts::kIncompleteStream, bytes.size());
    }
    if (finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        throw AppError::SpoolerError(spooler_texts::kJobRejected, printer, cupsLastErrorString());
    }

    for (;;) {
        const auto state = job_state(http.get(), printer, job_id);
        if (done(state)) return;
        if (state == JobState::ended_unprinted) {
            throw AppError::SpoolerError(spooler_texts::kEndedUnprinted, job_id, printer);
        }
        if (job_deadline.passed()) break;
        std::this_thread::sleep_for(waits.poll);
    }
    // A printer that is off keeps the job queued at the server, which would print it when the
    // printer returns, long after it was reported failed. A job that finished just before the
    // cancel reached the server has printed.
    if (cupsCancelJob2(http.get(), printer.c_str(), job_id, 0) != IPP_STATUS_OK &&
        done(job_state(http.get(), printer, job_id))) {
        return;
    }
    throw AppError::PrintTimeout();
}

}  // namespace

std::vector<std::string> CupsAdapter::list_printers() {
    std::vector<std::string> names;
    const Deadline deadline{Clock::now() + waits_.list};
    const Http http = connect_server(deadline);
    if (!http) return names;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(http.get(), &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].name == nullptr) continue;
        std::string name = dests[i].name;
        if (!text::is_utf8(name) || text::trim_white_space(name).empty()) continue;
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(std::move(name));
    }
    cupsFreeDests(count, dests);
    return names;
}

std::optional<std::string> CupsAdapter::default_printer() {
    const Deadline deadline{Clock::now() + waits_.list};
    const Http http = connect_server(deadline);
    if (!http) return std::nullopt;
    cups_dest_t* dest = cupsGetNamedDest(http.get(), nullptr, nullptr);
    if (dest == nullptr) return std::nullopt;
    std::optional<std::string> name;
    if (dest->name != nullptr && text::is_utf8(dest->name)) name = dest->name;
    cupsFreeDests(1, dest);
    return name;
}

void CupsAdapter::print_raw(const std::string& printer, const std::string& document,
                            const std::vector<std::uint8_t>& bytes) {
    if (text::trim_white_space(printer).empty())
        throw AppError::PrinterUnavailable("Empty printer name");
    // Nothing to print is a fault upstream; sending it would only report a blank success.
    if (bytes.empty()) throw AppError::SpoolerError(spooler_texts::kNoData);

    // The thread gets its own copies and its own end of the channel: after a time-out the
    // caller is gone and the late result is dropped with the promise.
    auto result = std::make_shared<std::promise<std::optional<AppError>>>();
    std::future<std::optional<AppError>> answer = result->get_future();
    try {
        // Any other failure leaves no value: the caller sees the channel close without a result.
        core::background_thread("Print job thread failed", [result, printer, document, bytes,
                                                            waits = waits_] {
            try {
                send_document(printer, document, bytes, waits);
                result->set_value(std::nullopt);
            } catch (const AppError& e) {
                result->set_value(e);
            }
        }).detach();
    } catch (const std::system_error& e) {
        throw std::runtime_error(std::string("cannot start the print thread: ") + e.what());
    }
    result.reset();

    if (answer.wait_for(waits_.print) != std::future_status::ready) throw AppError::PrintTimeout();
    std::optional<AppError> failure;
    try {
        failure = answer.get();
    } catch (const std::future_error&) {
        throw AppError::SpoolerError(spooler_texts::kWorkerCrashed);
    }
    if (failure) throw *failure;
}

}  // namespace platform
