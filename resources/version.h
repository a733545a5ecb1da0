// The program's version record, in one place: the Windows resource script and the C++ code
// both include it, so it holds only preprocessor definitions.
#ifndef TOLVENAR_RESOURCES_VERSION_H_
#define TOLVENAR_RESOURCES_VERSION_H_

#define TOLVENAR_VERSION_MAJOR 1
#define TOLVENAR_VERSION_MINOR 0
#define TOLVENAR_VERSION_PATCH 0
#define TOLVENAR_VERSION_BUILD 0
// Numeric file and product version, as the resource script's FILEVERSION wants it.
#define TOLVENAR_VERSION_NUMERIC 1, 0, 0, 0

#define TOLVENAR_FILE_VERSION "1.00"
#define TOLVENAR_PRODUCT_VERSION "1.00"
#define TOLVENAR_PRODUCT_NAME "Tolvenar"
#define TOLVENAR_FILE_DESCRIPTION "Tolvenar"
#define TOLVENAR_LEGAL_TRADEMARKS "Tolvenar"
#define TOLVENAR_COMPANY_NAME "Kellan Software"
#define TOLVENAR_LEGAL_COPYRIGHT "Copyright (C) 2026 Kellan Software"
#define TOLVENAR_INTERNAL_NAME "tolvenar"
#define TOLVENAR_ORIGINAL_FILENAME "tolvenar.exe"

// US English, Unicode; the string block is named after both.
#define TOLVENAR_VERSION_LANGUAGE 0x0409
#define TOLVENAR_VERSION_CODEPAGE 1200
#define TOLVENAR_VERSION_BLOCK "040904B0"

#endif  // TOLVENAR_RESOURCES_VERSION_H_
