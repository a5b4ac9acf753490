// Record appends and record locks with the short retries the application's shared tables need,
// and the process semaphore: a file in the executable's folder that one process at a time holds.
// The waits are half a second; tests put a faster wait in place instead of timing anything.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace renova {

// Appends a blank record to the current work area and locks it, trying again every half second
// for `seconds` (0: until it succeeds). With the default: three attempts, two waits.
bool LNETRECADD(double seconds = 1);

// Locks the current record, trying again every half second for `seconds` (0: until it succeeds);
// when it gives up it shows "El registro que se intenta procesar está bloqueado" and answers false.
bool LNETRECLOCK(double seconds = 1);

// How the retry loops wait between attempts. Answers the wait it replaced; an empty function puts
// the real one (a sleep of the given length) back.
using RetryWait = std::function<void(std::chrono::milliseconds)>;
RetryWait set_retry_wait(RetryWait wait);

// Takes the semaphore `folder` + name + ".smp" (folder: the executable's folder): the file is
// opened, or created, for exclusive use. The handle receives a positive number when it was taken,
// else -1; the answer says whether it was.
bool BLOQUEARPROCESO(int& handle, const std::string& name = "proceso",
                     const std::string& folder = {});
// Releases a semaphore taken by BLOQUEARPROCESO: closes it and erases its file.
void LIBERARPROCESO(int handle, const std::string& name = "proceso",
                    const std::string& folder = {});

}  // namespace renova
