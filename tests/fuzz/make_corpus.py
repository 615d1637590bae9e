#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/).

Small, realistic inputs of each reader: the texts and images the program
meets in use. Run again after changing it; the files are committed.
"""
import gzip
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def packed(data):
    # "gzipv2" + one gzip member, fixed time so the seeds do not change.
    return b"gzipv2" + gzip.compress(data, mtime=0)


# --- registry hive text -------------------------------------------------------
REG = "fuzz_reg_text"
write(REG, "export.reg", """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Tesmar]

[HKEY_CURRENT_USER\\Software\\Tesmar\\Zuv2\\12.3\\Updater]
"Name"="text with \\\\ and \\" escaped"
@="the default value"
"Count"=dword:0000000a
"Blob"=hex:01,02,03
"Expand"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00
""")
write(REG, "wrapped.reg", """Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Tesmar\\Zuv2\\12.3\\Updater]
"ResData"=hex(1):3c,00,52,00,45,00,53,00,4f,00,55,00,52,00,43,00,45,00,4c,00,49,00,\\
  53,00,54,00,2f,00,3e,00,0d,00,0a,00,00,00
"UpdateKind"=dword:2
"Path"="\\\\\\\\server\\\\share\\\\client"
""")
write(REG, "import.reg", "\ufeffWindows Registry Editor Version 5.00\r\n\r\n"
      "; removed on import\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tesmar]\r\n\"Gone\"=-\r\n\"Kind\" = dword:1\r\n"
      "\"Any\"=hex(7):41,00,00,00,00,00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n\"x\"=\"y\"\r\n")
write(REG, "utf16.reg", ("\ufeffWindows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Тесмар]\r\n\"Имя\"=\"значение\"\r\n").encode("utf-16-le"))
write(REG, "empty.reg", "")

# --- ini files ----------------------------------------------------------------
INI = "fuzz_ini"
CONNECTION = ("[COMMON]\r\nConnectionMode=HTTP\r\nCompression=1\r\n\r\n"
              "[SERVER]\r\nServerName=appserver\r\nLogin=nobody\r\n\r\n"
              "[HTTP]\r\nURL=https://127.0.0.1:8443/zuv\r\nHttpLib=1\r\nProxyEnable=0\r\nMaxReplySize=268435456\r\n\r\n"
              "[CORBA]\r\nLocation=corbaloc::127.0.0.1:2809/NServer\r\n")
write(INI, "Zuv2Clnt.ini", CONNECTION)
write(INI, "bom-utf8.ini", "\ufeff; comment\n[COMMON]\nConnectionMode = CORBA \n  [ common ]\nflag\n=novalue\n")
write(INI, "cp1251.ini", "[SERVER]\r\nServerName=\xd1\xe5\xf0\xe2\xe5\xf0\r\n".encode("latin-1"))
write(INI, "utf16.ini", ("\ufeff[HTTP]\r\nURL=http://127.0.0.1/\r\nMaxReplySize=$100000\r\n").encode("utf-16-le"))
write(INI, "values.ini", "before=section\n[A]\nx=0x10\nx=second\ny=-5\nz=true\n[B]\n;k=v\nempty=\n")

# --- version resources --------------------------------------------------------
PE = "fuzz_pe_version"


def version_block(major, minor, release, build):
    b = bytearray(92)
    struct.pack_into("<HHH", b, 0, 92, 52, 0)
    for i, c in enumerate("VS_VERSION_INFO"):
        struct.pack_into("<H", b, 6 + 2 * i, ord(c))
    f = 40
    struct.pack_into("<IIIIIIIIII", b, f, 0xFEEF04BD, 0x00010000, (major << 16) | minor, (release << 16) | build,
                     (major << 16) | minor, (release << 16) | build, 0x3F, 0, 0x00040004, 1)
    return bytes(b)


def resource_section(version):
    if not version:
        return bytes(16)
    r = bytearray(0x58)

    def directory(at, ident, target):
        struct.pack_into("<H", r, at + 14, 1)
        struct.pack_into("<II", r, at + 16, ident, target)

    directory(0x00, 16, 0x80000000 | 0x18)
    directory(0x18, 1, 0x80000000 | 0x30)
    directory(0x30, 0x409, 0x48)
    struct.pack_into("<III", r, 0x48, 0x1000 + 0x58, len(version), 1252)
    return bytes(r) + version


def image(rsrc, plus):
    opt_size = 240 if plus else 224
    raw = (len(rsrc) + 0x1FF) // 0x200 * 0x200
    b = bytearray(0x200 + raw)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, 0x40)
    b[0x40:0x42] = b"PE"
    coff = 0x44
    struct.pack_into("<HH", b, coff, 0x8664 if plus else 0x014C, 1)
    struct.pack_into("<HH", b, coff + 16, opt_size, 0x0022 if plus else 0x0102)
    opt = coff + 20
    struct.pack_into("<H", b, opt, 0x20B if plus else 0x10B)
    struct.pack_into("<I", b, opt + 8, raw)
    if plus:
        struct.pack_into("<II", b, opt + 24, 0x40000000, 1)
    else:
        struct.pack_into("<I", b, opt + 28, 0x400000)
    struct.pack_into("<II", b, opt + 32, 0x1000, 0x200)
    struct.pack_into("<H", b, opt + 40, 6)
    struct.pack_into("<H", b, opt + 48, 6)
    struct.pack_into("<II", b, opt + 56, 0x1000 + (len(rsrc) + 0xFFF) // 0x1000 * 0x1000, 0x200)
    struct.pack_into("<H", b, opt + 68, 2)
    dirs = 112 if plus else 96
    struct.pack_into("<I", b, opt + dirs - 4, 16)
    struct.pack_into("<II", b, opt + dirs + 16, 0x1000, len(rsrc))
    sec = opt + opt_size
    b[sec:sec + 5] = b".rsrc"
    struct.pack_into("<IIII", b, sec + 8, len(rsrc), 0x1000, raw, 0x200)
    struct.pack_into("<I", b, sec + 36, 0x40000040)
    b[0x200:0x200 + len(rsrc)] = rsrc
    return bytes(b)


write(PE, "pe32.exe", image(resource_section(version_block(12, 3, 4, 5)), False))
write(PE, "pe32plus.exe", image(resource_section(version_block(65535, 0, 1, 65535)), True))
write(PE, "noversion.exe", image(resource_section(b""), False))
write(PE, "block.bin", version_block(1, 2, 3, 4))

# --- CLIENTUPDATE results -----------------------------------------------------
UPD = "fuzz_update_replies"
write(UPD, "compare.xml", '<CLIENTUPDATE changed="3" action="compare_files">'
      '<FILE action="copy" NAME="MainController.exe" CRC="3735928559"/>'
      '<FILE action="copy" NAME="Lib\\Reports.dll" CRC="12345"/>'
      '<FILE action="delete" NAME="old.ocx"/></CLIENTUPDATE>')
write(UPD, "compare-warnings.xml", '<CLIENTUPDATE action="compare_files"><FILE action="copy" NAME="a.bpl" CRC="-1"/>'
      '<WARNINGS><W>Сервер будет остановлен</W></WARNINGS><HINTS><H>a</H><H>b</H></HINTS></CLIENTUPDATE>')
write(UPD, "part.xml", '<CLIENTUPDATE part_size="11" finished="1" time="2026-03-04T10:20:30.000" action="get_file">'
      '<FILE>aGVsbG8gd29ybGQ=</FILE></CLIENTUPDATE>')
write(UPD, "part-first.xml", '<CLIENTUPDATE part_size="3" finished="False" time="2026-03-04T10:20:30" '
      'action="get_file"><FILE><![CDATA[AAEC]]></FILE></CLIENTUPDATE>')
write(UPD, "resources.xml", '<CLIENTUPDATE action="get_resource_description" client_resource_description="'
      '&lt;RESOURCELIST&gt;\\r\\n&lt;RESOURCE&gt;&lt;RESOURCE NAME=&quot;CLIENT&quot; REQUIRED=&quot;1&quot;&gt;'
      '&lt;ITEM&gt;&lt;ITEM PATH=&quot;*.BPL&quot;/&gt;&lt;/ITEM&gt;&lt;/RESOURCE&gt;&lt;/RESOURCE&gt;&lt;/RESOURCELIST&gt;'
      '" client_update_type_default="2"/>')

# --- error texts and batch results --------------------------------------------
ERR = "fuzz_server_errors"
write(ERR, "error.txt", 'error:<ERROR code="41"><MESSAGE><![CDATA[Ресурс "X" не входит в опубликованный выпуск.]]>'
      '</MESSAGE><ALTERMSG><![CDATA[Файлы этого ресурса не будут обновлены.]]></ALTERMSG><PARAMS><![CDATA[X]]>'
      '</PARAMS><IGNORE_PARAMS><IGNORE_PARAMS CODE="41" PARAM="X"/></IGNORE_PARAMS></ERROR>')
write(ERR, "exception.txt", 'exception:<ERROR code="-2147467260"><MESSAGE><![CDATA[Нет соединения с сервером '
      'приложений.]]></MESSAGE></ERROR>')
write(ERR, "zuv.txt", "ZUV-0102 Задание 7 не найдено.")
write(ERR, "batch.xml", '<TASK><CLIENTUPDATE completed="true"/><SESSIONPROVIDER completed="false"><errStr>'
      '<![CDATA[<ERROR code="3"><MESSAGE><![CDATA[m]]]]><![CDATA[></MESSAGE></ERROR>]]></errStr>'
      '</SESSIONPROVIDER><CLIENTUPDATE/></TASK>')
write(ERR, "hints.xml", '<TASK><CLIENTUPDATE completed="true"><WARNINGS><a>w</a></WARNINGS></CLIENTUPDATE>'
      '<X completed="true"><HINTS><b>h</b></HINTS></X></TASK>')

# --- job replies and reply bodies ---------------------------------------------
JOB = "fuzz_job_replies"
STATUS = ('<JOB job_id="7"><status global_work_amount="10" global_completion_status="3" '
          'global_task_name="Сравнение файлов" local_work_amount="100" local_completion_status="40" '
          'local_task_name="x"/></JOB>').encode()
write(JOB, "status.xml", b"\x0c" + STATUS)
write(JOB, "status-packed.bin", b"\x0c" + packed(STATUS))
write(JOB, "start.xml", b"\x00" + b'<JOB job_id="42"/>')
write(JOB, "corba.txt", b"\x01" + "#10,#3,Сравнение,#100,#40,x".encode())
write(JOB, "large-packed.bin", b"\x00" + packed(b"<R>" + b"A" * 5000 + b"</R>"))

# --- the reference server: request bodies -------------------------------------
FORM = "fuzz_appserver_form"
write(FORM, "job_process.txt", "method=job_process&sessionid=0&task=%3CSESSIONPROVIDER+action%3D%22check_sessions_count"
      "%22+LOGIN%3D%22nobody%22%2F%3E")
write(FORM, "job_status.txt", "method=job_get_status&sessionid=123456789012&job_id=7&METHOD=x&=y&z&a=%zz%4")
write(FORM, "packed.bin", packed(b'<CLIENTUPDATE action="get_file" file_name="updater.exe" max_size="100000" '
                                 b'offset="0"/>'))

# --- the reference server: task documents -------------------------------------
TASK = "fuzz_appserver_task"
write(TASK, "compare.xml", '<CLIENTUPDATE action="compare_files" compress_result="1"><FILE>'
      '<FILE NAME="MainController.exe" SIZE="18" TIME="2026-03-04T10:20:30.000" CRC="1"/>'
      '<FILE NAME="old.ocx" SIZE="1" TIME="2026-03-04T10:20:30.000" CRC="2"/>'
      '<FILE NAME="Lib\\Reports.dll" SIZE="7" CRC="3"/></FILE>'
      '<RESOURCE><RESOURCE NAME="CLIENT"/><RESOURCE NAME="INI"/><RESOURCE NAME="UPDATER"/></RESOURCE>'
      '</CLIENTUPDATE>')
write(TASK, "get_file.xml", '<CLIENTUPDATE action="get_file" file_name="MainController.exe" max_size="100000" '
      'offset = "3"/>')
write(TASK, "resources.xml", '<CLIENTUPDATE action="get_resource_description"/>')
write(TASK, "batch.xml", '<TASK><ignore_exception id="41" param="X"/><CLIENTUPDATE action="compare_files"><FILE/>'
      '<RESOURCE><RESOURCE NAME="X"/></RESOURCE></CLIENTUPDATE>'
      '<SESSIONPROVIDER action="check_sessions_count" LOGIN="admin"/></TASK>')
write(TASK, "login.xml", '<SESSIONPROVIDER action="authentication" LOGIN="admin" PASSWORD="ver3:0" BUDGET_ID="0" '
      'CURDATE="2026-03-04"/>')
write(TASK, "public.xml", '<PUBLIC action="verify_cert" cert="MIIB"/>')
write(TASK, "trust.xml", '<CLIENTUPDATE action="get_resource_description" TRUST_CODE="0123"/>')

# --- the earlier targets --------------------------------------------------------
CMD = "fuzz_command_line"
write(CMD, "update-mode.txt", '"C:\\Program Files\\Zuv2\\updater.exe" /UPDATEMODE /UPDATEKIND:2 /ROOTPROCESS:1234')
write(CMD, "after-update.txt", 'MainController.exe /AFTERUPDATE /INI:"C:\\Zuv 2\\Zuv2Clnt.ini" ""')
write(CMD, "quotes.txt", 'a "b c" \\"d\\\\" e\x00f')

GZ = "fuzz_gzip"
write(GZ, "text.gz", gzip.compress("<CLIENTUPDATE action=\"get_file\"/>\r\n".encode() * 20, mtime=0))
write(GZ, "empty.gz", gzip.compress(b"", mtime=0))

TABLE = "fuzz_table_text"
write(TABLE, "rows.txt", b"\x03\x02\x00" + "a;b\\;c;d;\n1;2;3;\n".encode())
write(TABLE, "one-row.txt", b"\x04\x00\x01" + "Иванов;\\\n;;x".encode())

RAW = "fuzz_xml_rawtext"
write(RAW, "result.txt", '<RESULT><![CDATA[line\\r\\nnext]]></RESULT><JOB job_id="12"/>')
write(RAW, "refs.txt", "a&amp;b&#13;&#10;&#x41;<x>")

ROOT = "fuzz_xml_root"
write(ROOT, "error.xml", '<?xml version="1.0"?><ERROR code="1"><MESSAGE><![CDATA[m]]></MESSAGE><a>1</a></ERROR>')
write(ROOT, "message.xml", '<message code="x"><MESSAGE>text &lt;b&gt;\r\n</MESSAGE></message>')

print("corpora written under", os.path.join(HERE, "corpus"), file=sys.stderr)
