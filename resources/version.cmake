# The program's version record, the one place where it is written down. The top CMakeLists
# reads it before project(); the resource script's version.h and manifest (made from the .in
# files beside this one), the desktop entry, the metainfo, the manual page and the packages
# all take it from here.

# Numeric version, major.minor.patch.build. Texts show it as major.minor, the minor in two
# digits ("1.00").
set(TOLVENAR_VERSION 1.0.0.0)
# The day this version was released, as YYYY-MM-DD: the package changelog's date, and the
# Windows zip's file times (that day's midnight UTC, so that the zip is the same every time).
set(TOLVENAR_RELEASE_DATE 2026-12-23)

set(TOLVENAR_PRODUCT_NAME "Tolvenar")
set(TOLVENAR_INTERNAL_NAME "tolvenar")
set(TOLVENAR_ORIGINAL_FILENAME "tolvenar.exe")

# The maker: the copyright holder, and the maintainer of the packages.
set(TOLVENAR_COMPANY_NAME "Kellan Software")
set(TOLVENAR_COPYRIGHT_YEAR 2026)
set(TOLVENAR_CONTACT_EMAIL "tolvenar@example.com")
set(TOLVENAR_HOMEPAGE "https://example.com/tolvenar")

# The record's language and code page, in hexadecimal: US English, Unicode.
set(TOLVENAR_VERSION_LANGUAGE 0409)
set(TOLVENAR_VERSION_CODEPAGE 04B0)

# What the parts above make.
string(REPLACE "." ";" tolvenar_version_parts ${TOLVENAR_VERSION})
list(GET tolvenar_version_parts 0 TOLVENAR_VERSION_MAJOR)
list(GET tolvenar_version_parts 1 TOLVENAR_VERSION_MINOR)
list(JOIN tolvenar_version_parts ", " TOLVENAR_VERSION_NUMERIC)
if(TOLVENAR_VERSION_MINOR LESS 10)
  set(TOLVENAR_VERSION_TEXT "${TOLVENAR_VERSION_MAJOR}.0${TOLVENAR_VERSION_MINOR}")
else()
  set(TOLVENAR_VERSION_TEXT "${TOLVENAR_VERSION_MAJOR}.${TOLVENAR_VERSION_MINOR}")
endif()
set(TOLVENAR_LEGAL_COPYRIGHT
    "Copyright (C) ${TOLVENAR_COPYRIGHT_YEAR} ${TOLVENAR_COMPANY_NAME}")
