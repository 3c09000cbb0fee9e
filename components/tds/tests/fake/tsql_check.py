#!/usr/bin/env python3
"""FreeTDS's own client, tsql, logs in to the fake server over TLS and runs a
query: the fake is checked by an implementation that is not ours. With the
Kerberos peer's variables (tests/peers/kerberos.sh), tsql also logs in with
the user's ticket (FreeTDS's own GSSAPI login) and the fake sees the user."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import certificate  # noqa: E402
from start import FakeServer  # noqa: E402

with tempfile.TemporaryDirectory() as d:
    cert, key = certificate.make(d)
    server = FakeServer(cert, key, os.path.join(d, "log.jsonl"))
    try:
        conf = os.path.join(d, "freetds.conf")
        with open(conf, "w") as f:
            f.write("[global]\n\ttds version = 7.4\n\tencryption = require\n")
        env = dict(os.environ, FREETDSCONF=conf, TDSDUMP="")
        run = subprocess.run(["tsql", "-H", "127.0.0.1", "-p", str(server.port), "-U", "sa", "-P", "Secret-1"],
                             input="SELECT 1 AS a, N'x' AS b\ngo\nSELECT 7 AS seven\ngo\nSELECT velmorine_types\ngo\n"
                             # the session's XACT_ABORT, which a transaction reads first and puts back
                             "SELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort; SET XACT_ABORT ON; BEGIN TRANSACTION;\ngo\n"
                             "COMMIT TRANSACTION;\ngo\nSELECT CAST(@@OPTIONS & 16384 AS int) AS xact_abort\ngo\nquit\n",
                             env=env,
                             capture_output=True, text=True, timeout=60)
        out = run.stdout + run.stderr
        log = [json.loads(line) for line in open(server.log)]
    finally:
        server.stop()
    print(out.replace("y" * 5000, "y..."))
    print("\n".join(json.dumps(r) for r in log))
    logins = [r for r in log if r["event"] == "login"]
    checks = [
        (any(r["event"] == "prelogin" and r["answer"] in (1, 3) for r in log), "encryption was negotiated"),
        (logins and logins[0]["user"] == "sa", "tsql logged in as sa"),
        ("a\tb" in out and "1\tx" in out, "the first query's columns and row"),
        ("seven" in out and "\n7" in out, "the second query's row"),
        # FreeTDS reads every value kind of the fake as the fake meant it.
        ("200\t-2\t7\t-5000000000\t1.5\t2.25\t12.3456\t-1.5000\t1\txé\tcafé\t00ff\t"
         "6F9619FF-8B86-D011-B42D-00C04FC964FF\t123\t-0.005\t" + "9" * 38 + "\tFeb 29 2024 01:45PM\t"
         "Jan  1 2024 08:30AM" in out, "the value kinds, as FreeTDS reads them"),
        ("Jan  1 2024 10:00AM\tJan  1 2024 12:30AM\t<a>1</a>\t" + "y" * 5000 + "\tlegacy\t42" in out,
         "offsets, xml, long texts, text and sql_variant, as FreeTDS reads them"),
        ("\t".join(["NULL"] * 28) in out, "a row of NULLs"),
        ("xact_abort\n0\n" in out and "xact_abort\n16384\n" in out, "XACT_ABORT as the session has it"),
        (not any(r["event"] == "crash" for r in log), "the fake did not crash"),
    ]
    failed = [what for ok, what in checks if not ok]
    if failed:
        sys.exit("failed: " + "; ".join(failed))

if os.environ.get("VELMORINE_KRB5_CCACHE"):
    user = os.environ["VELMORINE_KRB5_USER"]
    with tempfile.TemporaryDirectory() as d:
        cert, key = certificate.make(d)
        server = FakeServer(cert, key, os.path.join(d, "log.jsonl"), "--keytab", os.environ["VELMORINE_KRB5_KEYTAB"],
                            "--krb5-config", os.environ["VELMORINE_KRB5_CONFIG"], "--kerberos-user", user,
                            "--ports", os.environ["VELMORINE_KRB5_SERVICE_PORTS"])
        try:
            conf = os.path.join(d, "freetds.conf")
            with open(conf, "w") as f:
                f.write("[global]\n\ttds version = 7.4\n\tencryption = require\n")
            env = dict(os.environ, FREETDSCONF=conf, TDSDUMP="", KRB5_CONFIG=os.environ["VELMORINE_KRB5_CONFIG"],
                       KRB5CCNAME=os.environ["VELMORINE_KRB5_CCACHE"])
            # No -U: FreeTDS logs in with the ticket of the cache.
            run = subprocess.run(["tsql", "-H", "localhost", "-p", str(server.port)], input="SELECT 7 AS seven\ngo\nquit\n",
                                 env=env, capture_output=True, text=True, timeout=60)
            out = run.stdout + run.stderr
            log = [json.loads(line) for line in open(server.log)]
        finally:
            server.stop()
    print(out)
    print("\n".join(json.dumps(r) for r in log))
    if not ("seven" in out and "\n7" in out and any(r.get("principal") == user for r in log)):
        sys.exit("failed: tsql's integrated login")
    print("tsql's integrated login ok")
print("tsql ok")
