"""Starts a fake server for a test and stops it again."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class FakeServer:
    def __init__(self, cert, key, log, *extra):
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), "--cert", cert, "--key", key,
                                      "--log", log, *extra], stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())
        self.log = log

    def stop(self):
        self.proc.kill()
        self.proc.wait()
