#!/usr/bin/env python3
"""ctest fixture for the server-configuration tests: writes the configuration variants of the
bad-input table into STATE/extra, then starts the sample server (ports chosen by the system) so
that it serves them under /extra/ beside its own two configurations.

  config_fixture.py start --state DIR --oem INI
  config_fixture.py stop --state DIR
"""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True   # nothing of ours lands in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts"))
import sample_server  # noqa: E402

# Variants are made from the sample catalogue; their links are never fetched.
FAKE_BASE = "http://127.0.0.1:9"


def replace_section(text, section, new_lines):
    """The plain text with the body of [section] replaced by new_lines."""
    lines = text.split("\r\n")
    start = lines.index("[%s]" % section)
    end = start + 1
    while end < len(lines) and not lines[end].startswith("["):
        end += 1
    return "\r\n".join(lines[: start + 1] + new_lines + [""] + lines[end:])


def section_lines(text, section):
    lines = text.split("\r\n")
    start = lines.index("[%s]" % section)
    end = start + 1
    while end < len(lines) and not lines[end].startswith("["):
        end += 1
    return [line for line in lines[start + 1:end] if line]


def without_links(lines):
    return [line for line in lines if not (line.startswith("linkstr=") or "_url=" in line or "_type=" in line)]


def variants(catalog_json, catalog, oem):
    plain = catalog.plain_text()
    marker = oem["FlagMarkstr"]
    password = oem["PersonalKey"]
    encrypted_marker = sample_server.encrypt_to_hex(marker, password)
    body = plain.split("\r\n", 1)[1]
    image = "win10_64_msdn"
    image_lines = without_links(section_lines(plain, image))
    out = {}

    out["nomarker.ini"] = "; a file without the marker\r\n" + body
    out["marker-second-line.ini"] = "\r\n" + plain
    out["marker-after-text.ini"] = "; text first\r\n" + plain
    out["both-markers.ini"] = "%s %s\r\n" % (marker, encrypted_marker) + body
    cut = len(plain.encode("utf-8")) * 45 // 100
    out["truncated.ini"] = plain.encode("utf-8")[:cut]

    other = sample_server.Catalog(catalog_json, dict(oem, PersonalKey=password + "-wrong"), FAKE_BASE, None)
    out["wrong-password.ini"] = other.encrypted_text()

    # Encrypted, with a title that holds stray characters and a reference with an odd digit.
    enc = catalog.encrypted_text().split("\r\n")
    title_key = sample_server.encrypt_to_hex("title", password) + "="
    reference_key = sample_server.encrypt_to_hex("reference", password) + "="
    image_section = "[%s]" % sample_server.encrypt_to_hex(image, password)
    at = enc.index(image_section)
    for i in range(at + 1, len(enc)):
        if enc[i].startswith(title_key):
            value = enc[i][len(title_key):]
            enc[i] = title_key + value[:4] + "ZZ" + value[4:]
        elif enc[i].startswith(reference_key):
            enc[i] = enc[i][:-1]
        elif enc[i].startswith("["):
            break
    out["bad-hex.ini"] = "\r\n".join(enc)

    urls = ["http%d_url=http://127.0.0.1:9/files/many%02d.gho" % (i, i) for i in range(1, 13)]
    out["http-count.ini"] = replace_section(plain, image, image_lines + ["http_count=1000"] + urls)
    out["http-count-huge.ini"] = replace_section(plain, image, image_lines + ["http_count=2000000000"] + urls[:3])
    names = ["l%d" % i for i in range(1, 13)]
    out["twelve-links.ini"] = replace_section(
        plain, image, image_lines + ["linkstr=" + "|".join(names)] +
        ["%s_url=http://127.0.0.1:9/files/twelve%02d.gho" % (name, i) for i, name in enumerate(names, 1)])

    text = replace_section(plain, "win7_64_msdn", [line for line in section_lines(plain, "win7_64_msdn")
                                                   if not line.startswith("driver=")] + ["filename=..\\evil.gho"])
    text = replace_section(text, "win7_32_msdn", [line for line in section_lines(plain, "win7_32_msdn")
                                                  if not line.startswith("ext=")] + ["ext=../x"])
    text = replace_section(text, "win10_64_opt", [line for line in section_lines(plain, "win10_64_opt")
                                                  if not line.startswith("filename=")] + ["filename=C:evil.gho"])
    text = replace_section(text, "win10_64_lite", section_lines(plain, "win10_64_lite") + ["driver=..\\drivers"])
    text = replace_section(text, "oesoft", section_lines(plain, "oesoft") + ["filename=tools/b.dat"])
    text = replace_section(text, "fxp", ["subos=xp_opt|sub\\dir", "title=XP"])
    text += "\r\n[sub\\dir]\r\ntitle=Section with a folder in its name\r\n"
    out["path-names.ini"] = text

    long_title = "T" * 3000
    long_url = "http://127.0.0.1:9/" + "u" * 2000
    out["overlong.ini"] = replace_section(plain, image, [l for l in image_lines if not l.startswith("title=")] +
                                          ["title=" + long_title, "linkstr=a", "a_url=" + long_url])

    # Invalid UTF-8 far into a file that is UTF-8 up to there: the whole text decides, so the
    # file is read in the ANSI code page.
    text = plain.encode("utf-8")
    bad = replace_section(plain, "xp_opt", section_lines(plain, "xp_opt") + ["reference=BAD\udcc3(BYTES"])
    out["invalid-utf8.ini"] = bad.encode("utf-8", "surrogateescape")
    assert len(text) > 500 and bad.index("BAD") > 500

    out["bom-utf8.ini"] = b"\xEF\xBB\xBF" + plain.encode("utf-8")
    out["bom-utf16.ini"] = b"\xFF\xFE" + plain.encode("utf-16-le")
    return out


def write_variants(folder, oem_path):
    with open(sample_server.DEFAULT_CATALOG, encoding="utf-8") as source:
        catalog_json = json.load(source)
    oem = sample_server.read_oem(oem_path)
    catalog = sample_server.Catalog(catalog_json, oem, FAKE_BASE, None)
    os.makedirs(folder, exist_ok=True)
    for name, content in variants(catalog_json, catalog, oem).items():
        data = content if isinstance(content, bytes) else content.encode("utf-8")
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("command", choices=["start", "stop"])
    parser.add_argument("--state", required=True)
    parser.add_argument("--oem", default=sample_server.DEFAULT_OEM)
    args = parser.parse_args()
    state = os.path.abspath(args.state)
    common = ["--state", state]
    if args.command == "stop":
        return sample_server.main(["stop"] + common)
    extra = os.path.join(state, "extra")
    write_variants(extra, args.oem)
    return sample_server.main(["start"] + common + ["--http-port", "0", "--https-port", "0", "--extra", extra,
                                                    "--oem", os.path.abspath(args.oem)])


if __name__ == "__main__":
    sys.exit(main())
