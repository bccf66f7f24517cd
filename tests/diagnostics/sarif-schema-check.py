#!/usr/bin/env python3
"""Checks SARIF logs against the SARIF 2.1.0 JSON schema.

Usage: sarif-schema-check.py SCHEMA LOG...
Prints each violation and exits 1 when any log breaks the schema; a missing
validator is a failure, never a skip.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        validator = jsonschema.Draft4Validator(json.load(f))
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
