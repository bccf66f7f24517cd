#!/usr/bin/env python3
"""Checks SARIF logs against the SARIF 2.1.0 JSON schema, "uri" and
"uri-reference" values against the grammar of RFC 3986.

Usage: sarif-schema-check.py SCHEMA LOG...
Prints each violation and exits 1 when any log breaks the schema; a missing
validator is a failure, never a skip.
"""
import json
import re
import sys

import jsonschema

# RFC 3986, Appendix A.
_PCT = r"%[0-9A-Fa-f]{2}"
_UNRESERVED = r"[A-Za-z0-9\-._~]"
_SUB_DELIMS = r"[!$&'()*+,;=]"
_PCHAR = f"(?:{_UNRESERVED}|{_PCT}|{_SUB_DELIMS}|[:@])"
_SEGMENT_NC = f"(?:{_UNRESERVED}|{_PCT}|{_SUB_DELIMS}|@)"
_AUTHORITY = (f"(?:(?:{_UNRESERVED}|{_PCT}|{_SUB_DELIMS}|:)*@)?"
              f"(?:\\[[0-9A-Fa-f:.vV]+\\]|(?:{_UNRESERVED}|{_PCT}|{_SUB_DELIMS})*)"
              f"(?::[0-9]*)?")
_PATH_ABEMPTY = f"(?:/{_PCHAR}*)*"
_PATH_ABSOLUTE = f"/(?:{_PCHAR}+{_PATH_ABEMPTY})?"
_PATH_ROOTLESS = f"{_PCHAR}+{_PATH_ABEMPTY}"
_PATH_NOSCHEME = f"{_SEGMENT_NC}+{_PATH_ABEMPTY}"
_TAIL = f"(?:\\?(?:{_PCHAR}|[/?])*)?(?:#(?:{_PCHAR}|[/?])*)?"
_URI = re.compile(f"[A-Za-z][A-Za-z0-9+.-]*:(?://{_AUTHORITY}{_PATH_ABEMPTY}"
                  f"|{_PATH_ABSOLUTE}|{_PATH_ROOTLESS}|){_TAIL}")
_RELATIVE_REF = re.compile(f"(?://{_AUTHORITY}{_PATH_ABEMPTY}|{_PATH_ABSOLUTE}"
                           f"|{_PATH_NOSCHEME}|){_TAIL}")

FORMATS = jsonschema.FormatChecker(formats=())


@FORMATS.checks("uri")
def _is_uri(text):
    return not isinstance(text, str) or _URI.fullmatch(text) is not None


@FORMATS.checks("uri-reference")
def _is_uri_reference(text):
    return (not isinstance(text, str) or _URI.fullmatch(text) is not None
            or _RELATIVE_REF.fullmatch(text) is not None)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        validator = jsonschema.Draft4Validator(json.load(f), format_checker=FORMATS)
    failed = False
    for name in sys.argv[2:]:
        with open(name, encoding="utf-8") as f:
            log = json.load(f)
        for error in validator.iter_errors(log):
            failed = True
            path = "/".join(str(p) for p in error.absolute_path)
            print(f"{name}: /{path}: {error.message}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
