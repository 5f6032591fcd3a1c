#pragma once

// Asking the product web site whether a newer version exists: the query, the reading of the
// answer, a worker thread that runs the query without delaying the start of the program, and the
// state file that remembers the last check.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <QThread>

#include "app/app_info.h"
#include "app/date_time.h"

namespace nmw {

// The product identifier the update service knows this program by ("obj" of the query).
inline constexpr int kUpdateProductId = 16;

// Fetches a URL as text; the empty text when that fails. Setting the flag ends a running fetch.
using TUpdateFetch = std::function<std::string(const std::string& url, const std::atomic<bool>*)>;

class TUpdater
{
public:
    // The configured product web site and the current language; on the GUI thread only, where
    // the settings are read.
    TUpdater();
    // BaseAddress: the product web site, "https://host" (a trailing "/" is ignored).
    // LanguageCode: the current language; empty when none is set.
    TUpdater(std::string BaseAddress, std::string LanguageCode);

    std::string ClientId;
    // The display form of the newer version after a check; "" when the answer names none.
    std::string NewVersion;
    // How the query is fetched: HttpGetText unless a test puts something else here.
    TUpdateFetch Fetch;

    // baseAddress/softwareupdate?obj=16&ver=4240000&cli=<client id>&lang=<code, "en" when none>,
    // the client id and the code percent-encoded so that no stored text can add query keys.
    std::string QueryUrl() const;

    // True when the answer announces an update; sets NewVersion. An unreachable site or an
    // answer of any other form gives false and an empty NewVersion. Cancel ends a running query.
    bool CheckForUpdate(const std::atomic<bool>* Cancel = nullptr);
    // The same for a check the user asked for, who must hear when it could not be made: a site
    // that cannot be reached or answers with an error status (an empty answer) throws
    // std::runtime_error instead of passing for "no update".
    bool CheckForUpdateOrThrow();

    // "[UPDATE][04250000]" gives "4.25": when the answer is longer than 17 bytes with "[" at the
    // 9th and "]" at the 18th, the eight bytes between are the version number. Anything else, or a
    // number that is not eight digits or is 0, gives "".
    static std::string ParseUpdateVersion(std::string_view Answer);

private:
    std::string baseAddress_;
    std::string languageCode_;
};

// Runs one update check on a thread of its own. The creator sets ClientId, connects to finished()
// with a context object of the GUI thread (the connection is then queued, so the handler runs on
// the GUI thread after the check has ended) and reads UpdateAvailable and NewVersion there.
// Whatever goes wrong on the thread, including an exception, counts as "no update": nothing of the
// check can end the program.
class TUpdaterThread : public QThread
{
    Q_OBJECT

public:
    // Takes what the query needs now, on the creating thread: the worker reads nothing shared.
    // Without an address and a language, the configured site and the current language (to be
    // created on the GUI thread, where the settings are read).
    explicit TUpdaterThread(QObject* parent = nullptr);
    TUpdaterThread(std::string BaseAddress, std::string LanguageCode, QObject* parent = nullptr);
    // A check still running is cancelled and waited for, so the thread may be destroyed at any
    // time (for instance when the program ends before the site answered).
    ~TUpdaterThread() override;

    std::string ClientId;
    // Results: valid once finished() has been delivered.
    bool UpdateAvailable = false;
    std::string NewVersion;
    // Replaces the HTTPS fetch (tests).
    TUpdateFetch Fetch;

    // The thread body: one TUpdater check, every failure caught.
    void Execute() noexcept;

protected:
    void run() override;

private:
    std::string baseAddress_;
    std::string languageCode_;
    std::atomic<bool> cancel_{false};
};

// The data folder's update state file (an INI file, section "update"): when the last check ran,
// for which version, what it found, and the installation's client id. Every write reads the file
// again and changes only its own keys, so other keys of the file stay as they are.
struct TUpdateState
{
    bool HasUpdate = false;                    // "has_update"
    std::int64_t CurrentVersion = kAppVersion; // "currentversion"
    TDateTime Time = 0;                        // "time": the last check, local time
    std::string Client;                        // "client"
    std::string NewVersion;                    // "newversion"

    // Missing keys, a missing file and values that cannot be read give the defaults above.
    static TUpdateState Load(const std::string& path);

    // The stored client id; when there is none yet, a new one (a random GUID's 32 hex digits) is
    // stored first. Throws when it cannot be written.
    static std::string EnsureClientId(const std::string& path, TUpdateState& state);

    // A check is due when the last one lies more than a day in the past or ran for another
    // version.
    bool IsCheckDue(TDateTime now) const;
    // The last check, made for this version less than a day ago, found an update: its notice can
    // be shown again without asking the site.
    bool HasFreshUpdate(TDateTime now) const;

    // Stores the result of a finished check made at `now` for this version. Throws when the file
    // cannot be written.
    static void RecordCheck(const std::string& path, bool updateAvailable,
                            const std::string& newVersion, TDateTime now);
};

} // namespace nmw
