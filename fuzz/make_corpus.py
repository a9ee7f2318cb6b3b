#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the project's own small
fixtures. Run it again after changing a seed; libFuzzer grows its working
copy in build/fuzz/work/, never these folders."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def isa(elem="*", sub=">", seg="~"):
    s = ("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
         "*230101*1200*U*00401*000000001*0*P*>~")
    s = s.replace("*", elem)
    return s[:104] + sub + seg


def interchange(elem="*", sub=">", seg="~", crlf=""):
    body = ["GS*PO*SENDER*RECEIVER*20230101*1200*1*X*004010",
            "ST*850*0001", "BEG*00*SA*PO1**20230101", "REF*ZZ*a>b>c",
            "PO1*1*2*EA*3.5**UP*0123", "CTT*1", "SE*6*0001", "GE*1*1",
            "IEA*1*000000001"]
    out = isa(elem, sub, seg) + crlf
    for line in body:
        out += line.replace("*", elem).replace(">", sub) + seg + crlf
    return out.encode("latin-1")


def record(key, value, expiry=0):
    rest = struct.pack(">iii", expiry, len(key), len(value)) + key + value
    return struct.pack(">I", zlib.crc32(rest)) + rest


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def main():
    with open(os.path.join(ROOT, "samples", "demo850.edi"), "rb") as f:
        demo = f.read()
    edi = {
        "demo850.edi": demo,
        "plain.edi": interchange(),
        "crlf.edi": interchange(crlf="\r\n"),
        "lf.edi": interchange(crlf="\n"),
        "odd_separators.edi": interchange("|", "^", "\n"),
        "no_final_terminator.edi": interchange()[:-3],
        "header_only.edi": isa().encode(),
        "short.edi": isa().encode()[:60],
        "not_isa.edi": b"GS*PO" + isa().encode()[5:],
    }
    for name, data in edi.items():
        write("ediparser", name, data)
        write("checkedi", name, data)
    for name in ("demo850.edi", "plain.edi", "crlf.edi", "odd_separators.edi", "no_final_terminator.edi"):
        write("edicsv", name, edi[name])
    write("edicsv", "two_orders.edi", interchange().replace(b"IEA*1*000000001~", b"") +
          b"ST*850*0002~BEG*00*SA*PO2**20230102~N1*ST*Second~N3*Street 2~SE*4*0002~GE*2*1~IEA*1*000000001~")

    csv = {
        "simple.csv": "id,name,qty\n7,apple,3\n8,pear,x\n",
        "crlf.csv": "a,b\r\n1,2\r\n\r\n3,4",
        "quoted.csv": 'a,b,c\n"x, y","line\nbreak","say ""hi"""\n',
        "bare_quote.csv": 'a,b\n1,x"y\n',
        "open_quote.csv": 'a,b\n"1,2\n',
        "wrong_count.csv": "a,b\n1,2,3\n",
        "cr_inside.csv": "a,b\n1\r2,3\r",
        "blank_lines.csv": "\n\n a , b \n\n",
    }
    for name, data in csv.items():
        write("csvreader", name, data)

    orders = {
        "two_rows.csv": "BEG_3,BEG_5,N1_2,N3_1\nPO1,20230101,Acme,1 Main St\nPO2,20230102,,\n",
        "crlf.csv": "BEG_3,BEG_5,N1_2,N3_1\r\nPO3,20230103,\"Acme, Inc\",\"Dock \"\"B\"\"\"\r\n",
        "entities.csv": "a,b,c,d\nPO&amp;4,&#50;0230104,A&lt;B,x&gt;y\n",
        "separator_in_value.csv": "a,b,c,d\nPO*5,2023~0105,N:1,ok\n",
        "header_only.csv": "a,b,c,d\n",
        "wrong_width.csv": "a,b,c,d\n1,2\n",
        "empty.csv": "",
    }
    for name, data in orders.items():
        write("csvedi", name, data)

    a1 = record(b"a", b"1")
    store = {
        "empty.kv": b"",
        "one.kv": a1,
        "deleted.kv": a1 + record(b"a", b"2") + record(b"a", b""),
        "several.kv": record(b"s#BEG", b'{"ID":"BEG","Name":"Beginning"}')
        + record(b"e#324", b'{"ID":"324"}') + record(b"u#1", b'"x"', 19999)
        + record(b"u#2", b'"y"', 20000),
        "cut_header.kv": a1 + a1[:10],
        "cut_key.kv": a1 + record(b"abc", b"1")[:17],
        "cut_value.kv": a1 + record(b"b", b"12345")[:19],
        "negative_size.kv": a1 + struct.pack(">Iiii", 0, 0, -5, 1) + b"k",
        "huge_size.kv": a1 + struct.pack(">Iiii", 0, 0, 1, 0x7FFFFFF0) + b"k",
    }
    for name, data in store.items():
        write("store", name, data)

    js = {
        "object.json": '{"a":1,"b":"x","c":{"d":[1,2.5,null,true]},"":7}',
        "numbers.json": '{"n":1000000,"m":0.00001,"i":123456789012345678901}',
        "escapes.json": '{"k\\u003c":"<>&\\u2028","u":"\\ud83d\\ude00"}',
        "array.json": "[1,2]",
        "broken.json": '{"a":',
        "export.json": '{\n "a" : 1,\n "b" : "x"\n}\n',
    }
    for name, data in js.items():
        write("importjson", name, data)

    csvs = {
        "fruit.csv": b"\x02id,name,qty\n7,apple,3\n8,pear,x\n",
        "key1.csv": b"\x03id,name\n1,a\n2,\n3,c\n",
        "index_past.csv": b"\x04a,b\n1,2\n",
        "negative.csv": b"\x00a,b\n1,2\n",
        "header_only.csv": b"\x02a,b,c\n",
        "quoted.csv": b'\x02a,b\n"1,5","x""y"\n1e5,-0\n',
        "same_names.csv": b"\x02a,a\n1,2\n",
    }
    for name, data in csvs.items():
        write("importcsv", name, data)

    full = ('{"MapID":"id1","MapName":"A\\u003cB\\u003e\\u0026C","TransRelease":"","SampleFile":"",'
            '"InputDir":"in","OutputDir":"out","TransType":1,"OutputFile":"$Input.csv",'
            '"Groups":[{"GivenIndex":1,"MetaID":"BEG - Beginning","SegmID":"BEG","Mandatory":false,"Fields":['
            '{"GivenIndex":2,"GivenName":"BEG_PO","Mapped":true,"UsePrevIfNull":false,"CombineValues":false,'
            '"Mandatory":false,"SegmID":"BEG","Index":3,"Name":"PO","Val":"x\\"y","IsConst":false,"IsFunc":true,'
            '"FnName":"fn"}]}],"Pre":[{"TaskType":7,"InFlag":200,"Param1":"p"}],"Post":[],'
            '"ElemSep":"*","SegmSep":"~","UseCRLF":true,"FieldSep":",","CombineSep":"|","ISACtrl":5,"GSCtrl":6,'
            '"STCtrl":7,"OnError":1,"AutoDelete":false,"LastModified":""}')
    maps = {
        "full.json": full,
        "loose.json": '{"mapid":"X","MAPNAME":"n","useCrLf":true,"Extra":{"a":[1,2]},"pre":null,"POST":null,'
                      '"groups":[{"metaid":"m","FIELDS":[{"segmid":"N1","INDEX":2,"trVal":"t","Mapped":true}]}]}',
        "wrong_type.json": '{"MapID":5}',
        "big_number.json": '{"ISACtrl":4294967296,"Groups":[{"GivenIndex":-1.5}]}',
        "not_object.json": '"map"',
    }
    for name, data in maps.items():
        write("map", name, data)

    ini = {
        "crlf.ini": "execmode=1\r\ninterval=5\r\n",
        "lf.ini": "interval=7\nexecmode=0",
        "dated.ini": "note|2015-01-31=x\r\nnote2=a|b=c\r\n\xc3\xa9t\xc3\xa9=summer\r\n",
        "blanks.ini": " execmode \t= 1 \r\n",
        "no_equals.ini": "a=1\nnoequals\n",
        "bad_date.ini": "k|2015-02-30=v\r\nk|15-1-1=w\r\n",
        "big_int.ini": "interval=99999999999\r\nexecmode=-2147483649\r\n",
    }
    for name, data in ini.items():
        write("settingsfile", name, data)


if __name__ == "__main__":
    main()
