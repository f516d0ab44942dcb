#pragma once

// `lumivista --check-connection`: the connection check with the remembered session's credentials
// and the settings beside the executable; prints the report and answers the exit code (0 when
// every step passed, 1 otherwise).
int runConnectionCheckCommand();
