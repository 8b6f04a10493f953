#!/usr/bin/env python3
# Writes the fuzz targets' seed files: one folder per target, each holding a
# few inputs in the real shape of the format that target reads, written here
# by hand from the formats' public descriptions. Mutating whole, realistic
# files reaches the readers' deeper paths far sooner than mutating fragments.
# Run from anywhere; the outputs are checked in.
import datetime
import json
import os
import plistlib
import stat
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
date = datetime.datetime(2024, 5, 1, 12, 0, 0)


def write(path, data):
    path = os.path.join(here, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


# Espanso match files ------------------------------------------------------

write("espanso/base.yml", """# Personal matches
matches:
  # Simple text replacement
  - trigger: ":espanso"
    replace: "Hi there!"

  - trigger: ":br"
    replace: "Best regards,\\nAnn Example"
    label: "Sign off"

  - trigger: ":now"
    replace: "It's {{mytime}}"
    vars:
      - name: mytime
        type: date
        params:
          format: "%H:%M"

  - trigger: ":tomorrow"
    replace: "{{next}}"
    vars:
      - name: next
        type: date
        params:
          format: "%A %d %B"
          offset: 86400
          locale: "en-GB"

  - trigger: ":ip"
    replace: "{{output}}"
    vars:
      - name: output
        type: shell
        params:
          cmd: "curl -s 'https://example.invalid/ip'"
          shell: bash
          trim: true

  - trigger: ":paste"
    replace: "<<{{clipboard}}>>"
    vars:
      - name: "clipboard"
        type: "clipboard"

  - trigger: ":quote"
    replace: "{{quote}}"
    vars:
      - name: quote
        type: random
        params:
          choices:
            - "Every moment is a fresh beginning."
            - 'Simplicity is the soul of efficiency.'

  - triggers: [":hello", ":hi", ":hey"]
    replace: "Hello $|$ world"
    word: true
    propagate_case: true
    uppercase_style: capitalize_words

  - trigger: ":div"
    replace: "<div class='$|$'></div>"
    force_mode: clipboard

  - trigger: ":long"
    replace: >
      A folded block
      that runs on.

      And a second paragraph.
""")

write("espanso/forms.yml", """matches:
  - trigger: ":greet"
    form: |
      Hey [[name]],
      Happy Birthday!
  - trigger: ":reply"
    form: "Dear [[name]], [[answer]] - [[notes]]"
    form_fields:
      answer:
        type: choice
        values:
          - "Yes, gladly"
          - "No, sorry"
        default: "Yes, gladly"
      name:
        default: "friend"
      notes:
        multiline: true
  - trigger: ":lang"
    form: "[[lang]] it is"
    form_fields:
      lang:
        type: list
        values: |
          Rust
          C++
          Python
  - trigger: ":order"
    replace: "Order {{form1.item}} x {{form1.count}}"
    vars:
      - name: "form1"
        type: form
        params:
          layout: "Item [[item]] count [[count]]"
          fields:
            item:
              type: choice
              values: [apple, pear]
            count:
              default: "1"
  - regex: "f(?P<n>\\\\d)"
    replace: "{{form1.name}}"
    vars:
      - {name: form1, type: form}
""")

write("espanso/regex.yml", r"""matches:
  - regex: ":greet\((?P<person>.*)\)"
    replace: "Hi {{person}}!"
  - regex: "(?P<a>\d+)\+(?P<b>\d+)="
    replace: "{{a}} plus {{b}}"
  - regex: '\bteh\b'
    replace: the
""")

write("espanso/package.yml", """# Package: emoji-basics
name: emoji-basics
parent: default
global_vars:
  - name: today
    type: date
    params:
      format: "%Y-%m-%d"
matches:
  - trigger: ":smile"
    replace: "\\U0001F604"
  - trigger: ":heart"
    replace: "\\u2764\\ufe0f"
  - trigger: ":shrug"
    replace: '¯\\_(ツ)_/¯'
  - trigger: ":date"
    replace: "{{today}}"
""")

write("espanso/anchors.yml", """imports:
  - "_parts.yml"
  - "../outside.yml"
defaults: &defaults
  word: true
  label: "Shared"
matches:
  - <<: *defaults
    trigger: ":one"
    replace: "first"
  - <<: *defaults
    trigger: ":two"
    markdown: "**bold** and _italic_"
  - trigger: ":three"
    html: "<p>Hi <b>there</b></p>"
    search_terms: [greeting, hello]
  - trigger: ":img"
    image_path: "$CONFIG/images/logo.png"
  - trigger: ":echo"
    replace: "{{who}} said {{greeting}}"
    vars:
      - name: who
        type: echo
        params:
          echo: "Ann"
      - name: greeting
        type: choice
        params:
          values:
            - label: "Hi"
              id: "hi"
            - "Hello"
  - trigger: "\\t:tab"
    replace: 'single ''quoted'' text'
  - trigger: :bare
    replace: bare words # with a comment
""")

write("espanso/crlf.yml", "matches:\r\n  - trigger: ':it'\r\n    replace: 'it''s'\r\n"
      "  - trigger: \":x\"\r\n    replace: |\r\n      line one\r\n      line two\r\n")

# Alfred and Raycast --------------------------------------------------------


def alfred_snippet(name, keyword, text):
    return json.dumps({"alfredsnippet": {"snippet": text, "uid": "UID-" + name, "name": name,
                                         "keyword": keyword, "dontautoexpand": False}}, indent=2)


def collection(path, members, system, compression):
    with zipfile.ZipFile(os.path.join(here, path), "w", compression) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.create_system = system
            info.external_attr = (stat.S_IFREG | 0o644) << 16 if system == 3 else 0x20
            info.compress_type = compression
            z.writestr(info, data)


os.makedirs(os.path.join(here, "alfred"), exist_ok=True)
info = plistlib.dumps({"snippetkeywordprefix": ";", "snippetkeywordsuffix": "", "snippetsubjectprefix": ""})
# Written the way Alfred writes collections: the MS-DOS mark, names that
# carry a snippet's own backslashes.
collection("alfred/LaTeX.alfredsnippets", [
    ("info.plist", info),
    ("\\AA [1A2B].json", alfred_snippet("\\AA", "AA", "\u00c5")),
    ("\\alpha [3C4D].json", alfred_snippet("\\alpha", "alpha", "\u03b1")),
    ("\\\\ [5E6F].json", alfred_snippet("\\\\", "nl", "\n")),
    ("Free text [7A8B].json", alfred_snippet("Free text", "", "No keyword here")),
    ("icon.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"),
], 0, zipfile.ZIP_STORED)
collection("alfred/Work.alfredsnippets", [
    ("info.plist", info),
    ("Signature [11].json", alfred_snippet("Signature", "sig", "Best regards,\nAnn")),
    ("Address [12].json", alfred_snippet("Address", "addr", "12 Main St {clipboard} {date} {cursor}")),
], 3, zipfile.ZIP_DEFLATED)
write("alfred/snippet.json", alfred_snippet("Thanks", "ty", "Thank you {cursor}!"))
write("alfred/raycast.json", json.dumps([
    {"name": "Signature", "text": "Best, Ann", "keyword": "!sig"},
    {"name": "Address", "text": "12 Main St\nSpringfield {clipboard}", "keyword": "!addr"},
    {"name": "Meeting link", "text": "https://example.invalid/meet/{cursor}"},
    {"name": "Date", "text": "{date format=\"yyyy-MM-dd\"}", "keyword": ""},
], indent=2))

# TextExpander: the fuzz target's first byte picks the reader (a byte of 0,
# 1 or 2 modulo 3: property list, CSV, JSON), and every input is also read
# whole as a property list.

write("textexpander/Work.textexpander", plistlib.dumps({
    "groupInfo": {"groupName": "Work", "expandAfterMode": 1, "writable": True},
    "snippetsTE2": [
        {"abbreviation": ";addr", "plainText": "12 Main St\n%Y-%m-%d %1m/%1d", "label": "Address",
         "uuidString": "6A1C0E4B-1111-4E6A-9F3B-000000000001", "snippetType": 0,
         "creationDate": date, "modificationDate": date, "useCount": 7, "abbreviationMode": 2},
        {"abbreviation": ";sig", "plainText": "Best,\nAnn", "snippetType": 1, "richText": b"{\\rtf1 Best}",
         "uuidString": "6A1C0E4B-1111-4E6A-9F3B-000000000002"},
        {"abbreviation": ";sh", "plainText": "#!/bin/sh\ndate", "snippetType": 3},
        {"abbreviation": ";as", "plainText": "tell application \"Finder\" to activate", "snippetType": 2},
        {"abbreviation": ";form", "plainText": "Dear %fill:Name%, %fillpopup:name=Tone:default=warm:warm:cool% "
         "%filltext:name=Note:default=hi% %fillarea:name=Body% %filldate:name=Due:format=%Y-%m-%d% "
         "%fillpart:name=PS:default=yes%P.S. %fillpartend% %key:tab% %key:f13% %snippet:;sig% %clipboard %| %%",
         "snippetType": 0},
        {"abbreviation": ";math", "plainText": "%@+1D%@-2H%A %@reset%B %e %j %Z", "snippetType": 0},
        {"plainText": "No abbreviation %^ %>", "lastUsed": date},
    ],
}, fmt=plistlib.FMT_XML))
write("textexpander/Settings.textexpandersettings", plistlib.dumps({
    "groupsTE2": [
        {"groupInfo": {"groupName": "Chat", "expandAfterMode": 0, "writable": False, "source": "te-pack"},
         "snippetUUIDs": ["AAAAAAAA-0000-4000-8000-000000000001", "AAAAAAAA-0000-4000-8000-000000000002"]},
        {"snippetUUIDs": ["aaaaaaaa-0000-4000-8000-000000000003"]},
    ],
    "snippetsTE2": [
        {"abbreviation": "tyvm", "plainText": "Thank you very much", "uuidString": "AAAAAAAA-0000-4000-8000-000000000001"},
        {"abbreviation": "brb", "plainText": "Be right back", "uuidString": "AAAAAAAA-0000-4000-8000-000000000002",
         "extraInfo": {"RTFD": b"rtfd"}},
        {"abbreviation": "omw", "plainText": "On my way %|", "uuidString": "AAAAAAAA-0000-4000-8000-000000000003"},
    ],
}, fmt=plistlib.FMT_BINARY))
write("textexpander/export.csv", "abbreviation,content,label,group\r\n"
      "sig,\"Best,\r\nAnn\",Signature,Mail\r\n"
      "ty,Thank you %|,,Mail\r\n"
      "date,%A %B %e,,Dates\r\n"
      ",no abbreviation,,Mail\r\n")
write("textexpander/semicolons.csv", "sig;Best regards, Ann;Signature\naddr;\"12 Main St; Springfield\";Address\n")
write("textexpander/latin1.csv", "sig,Caf\xe9 cr\xe8me,Caf\xe9\n".encode("latin-1"))
write("textexpander/export.json", " " + json.dumps({"groups": [
    {"name": "Mail", "snippets": [
        {"abbreviation": "sig", "snippet": "Regards %clipboard", "label": "Signature"},
        {"abbreviation": "addr", "text": "12 Main St", "group": "Home"}]},
    {"groupName": "Empty", "snippets": []}]}, indent=2))
write("textexpander/snippets.json", " " + json.dumps({"snippets": [
    {"abbreviation": "ty", "plainText": "Thanks %|"}, {"abbreviation": " ", "content": "blank"}]}))

# Typinator -----------------------------------------------------------------

write("typinator/Expansions.plist", plistlib.dumps({"version": 3, "sets": [{"rows": [
    {"abbreviation": "dear", "expansion": "Dear {{?Name}},{{^}}", "comment": "Letter"},
    {"Abbreviation": "today", "Expansion": "{{date}} {{#weekday}} {{clipboard}} {{?Pick|a|b}}"},
    {"abbreviation": "sig", "expansion": "{{#Signature}}", "comment": ""},
    {"abbreviation": "", "expansion": ""},
]}]}, fmt=plistlib.FMT_XML))
write("typinator/Binary.plist", plistlib.dumps({"rows": [
    {"abbreviation": "omw", "expansion": "On my way {{time}}"}]}, fmt=plistlib.FMT_BINARY))

# macOS Text Replacements ---------------------------------------------------

replacements = [{"phrase": "On my way!", "shortcut": "omw"},
                {"phrase": "A phrase without a shortcut that runs on", "shortcut": ""},
                {"phrase": "Caf\u00e9 \U0001F600", "shortcut": "cafe"}]
write("textreplacements/Text Substitutions.plist", plistlib.dumps(replacements, fmt=plistlib.FMT_XML))
write("textreplacements/binary.plist", plistlib.dumps(replacements, fmt=plistlib.FMT_BINARY))

# Tables --------------------------------------------------------------------

write("csv/snippets.tsv", "abbreviation\tcontent\tlabel\nsig\tBest, Ann\tSignature\naddr\t12 Main St\n")
write("csv/quoted.csv", "Abbreviation,Snippet,Label\nsig,\"Best,\nAnn\",\"The \"\"signature\"\"\"\nty,Thanks,\n")
write("csv/semicolons.csv", "sig;Best regards, Ann;Signature\nimp;import os, sys;Imports\n")
write("csv/utf16.csv", "\ufeffsig,Caf\u00e9 \U0001F600\naddr,12 Main St\n".encode("utf-16-le"))
write("csv/utf16be.tsv", "\ufeffsig\tBest\n".encode("utf-16-be"))
write("csv/bom.txt", "\ufeffsig\tBest\r\naddr\tHome\r\n".encode("utf-8"))

# Typlark's own export --------------------------------------------------------

snippet = {
    "id": "0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0001", "label": "Reply", "abbreviation": "reply",
    "content": "Dear {Name},\n{#More}more{/}{cursor} {date yyyy-MM-dd} {clipboard} {key tab}",
    "tags": ["mail"], "notes": "", "createdAt": "2025-03-13T09:26:53Z", "modifiedAt": "2025-03-13T09:26:53Z",
    "expansionCount": 3, "lastExpandedAt": "2025-03-14T09:26:53Z", "timing": "immediately",
    "caseMode": "adapt", "prefixMode": "custom", "customPrefix": "//",
    "terminators": {"tab": True, "space": True, "newline": False, "punctuation": False, "custom": ";"},
    "fields": [
        {"name": "Name", "kind": "text", "defaultValue": "friend", "choices": [], "dateFormat": "",
         "on": True, "hint": ""},
        {"name": "Tone", "kind": "popup", "defaultValue": "warm", "choices": ["warm", "cool"], "dateFormat": "",
         "on": True, "hint": "how"},
    ],
    "script": {"language": "shell", "body": "echo hi", "timeout": 5},
    "ai": {"provider": "openai", "model": "m", "instruction": "Shorten", "maxTokens": 100, "timeout": 10},
    "futureKey": {"kept": True},
}
plain = {"id": "0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0002", "label": "", "abbreviation": "\\bteh\\b",
         "content": "the", "tags": [], "notes": "", "createdAt": "2025-03-13T09:26:53Z",
         "modifiedAt": "2025-03-13T09:26:53Z", "expansionCount": 0, "isRegex": True}
group = {"id": "0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A1001", "name": "Work", "prefix": "", "prefixMode": "global",
         "order": 1, "timing": "dropDelimiter", "caseMode": "sensitive", "plainTextOnly": True,
         "excludedApps": ["org.gnome.Terminal"], "createdAt": "2025-03-12T09:26:53Z",
         "modifiedAt": "2025-03-12T09:26:53Z", "snippets": [snippet, plain]}
pack = dict(group, id="0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A1002", name="Symbols", readOnly=True,
            packID="symbols", snippets=[dict(plain, id="0C8E8B4E-6D3B-4F0A-9E59-3C2B1D0A0003")])
write("typlark/export.json", json.dumps({"payload": {"exportedAt": "2025-03-14T09:26:53Z",
                                                     "groups": [group, pack]}, "schemaVersion": 1},
                                        indent=2, sort_keys=True) + "\n")

# Macros --------------------------------------------------------------------
# (macros/textexpander.txt is written by hand.)

write("macros/typinator.txt", "Dear {{?Name}}, {{^}} {{date}} {{time}} {{#weekday}} {{clipboard}} {{?Pick|a|b}} "
      "{{#Signature}} {{{{literal}}}} {{?Empty}} {{unknown macro}}")
write("macros/strftime.txt", "%A, %d %B %Y %H:%M:%S %1m/%1d/%y %p %Z %z %j %u %w %e %b %h %a %I %M %%")
