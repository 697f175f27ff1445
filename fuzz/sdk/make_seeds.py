#!/usr/bin/env python3
"""Writes the seeds of the models fuzz target from the API description.

    python3 fuzz/sdk/make_seeds.py <build folder>

Each seed is a body for one model with every field set to a plausible value
(nested models filled two levels deep, lists with one item), led by the byte
that picks the model: its index in SDK_FOR_EACH_MODEL, read from the build's
generated sdk/all_models.h. Run it again when models are added, since the
indices move.
"""
import json
import pathlib
import re
import sys

import yaml

ROOT = pathlib.Path(__file__).resolve().parents[2]
# A few models of each kind of answer: plain, with date-times and nested
# models, a list page, and a one-of.
MODELS = ["Pool", "Task", "TaskExecution", "TaskCollection", "Tape", "ActiveJobStatus",
          "TapeDriveDeviceCollectionOrActiveJobStatus", "Container", "User"]


def schemas():
    out = {}
    for path in sorted((ROOT / "sdk" / "api").glob("*.yaml")):
        doc = yaml.safe_load(path.read_text())
        out.update(((doc.get("components") or {}).get("schemas")) or {})
    return out


def sample(schema, all_schemas, depth):
    if "$ref" in schema:
        return sample(all_schemas[schema["$ref"].rsplit("/", 1)[1]], all_schemas, depth)
    if "oneOf" in schema:
        return sample(schema["oneOf"][0], all_schemas, depth)
    kind, fmt = schema.get("type"), schema.get("format")
    if kind == "string":
        return "2024-05-06T07:08:09.5+02:00" if fmt == "date-time" else "a-b"
    if kind == "integer":
        return 9007199254740993 if fmt == "int64" else 7
    if kind == "number":
        return 0.25
    if kind == "boolean":
        return True
    if kind == "array":
        return [sample(schema.get("items", {}), all_schemas, depth)] if depth > 0 else []
    if kind == "object" or "properties" in schema:
        if depth <= 0:
            return {}
        props = schema.get("properties") or {}
        if not props:
            extra = schema.get("additionalProperties")
            value = sample(extra, all_schemas, depth - 1) if isinstance(extra, dict) else 1
            return {"k": value}
        return {k: sample(v, all_schemas, depth - 1) for k, v in props.items()}
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    header = pathlib.Path(sys.argv[1]) / "generated" / "sdk" / "all_models.h"
    order = re.findall(r"^  X\((\w+)\)", header.read_text(), re.M)
    all_schemas = schemas()
    out = ROOT / "fuzz" / "corpus" / "models"
    out.mkdir(parents=True, exist_ok=True)
    for name in MODELS:
        body = sample(all_schemas[name], all_schemas, 3)
        text = json.dumps(body, separators=(",", ":"))
        (out / name).write_bytes(bytes([order.index(name)]) + text.encode())


if __name__ == "__main__":
    main()
