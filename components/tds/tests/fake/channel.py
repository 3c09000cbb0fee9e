"""One client connection: the raw socket until the TLS handshake, which
travels inside pre-login packets, and TLS records straight on the socket
after it."""
import ssl

from packets import PRELOGIN, frame, read_packet


class Channel:
    def __init__(self, sock):
        self.sock = sock
        self.tls = None
        self.incoming = self.outgoing = None
        self.buffer = b""

    def _recv(self):
        try:
            data = self.sock.recv(65536)
        except OSError:
            return b""
        return data

    def read(self, n):
        while len(self.buffer) < n:
            if self.tls is None:
                data = self._recv()
                if not data:
                    return None
                self.buffer += data
                continue
            try:
                self.buffer += self.tls.read(65536)
                continue
            except ssl.SSLWantReadError:
                pass
            except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                return None
            data = self._recv()
            if not data:
                return None
            self.incoming.write(data)
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def write(self, data):
        if self.tls is not None:
            self.tls.write(data)
            data = self.outgoing.read()
        self.sock.sendall(data)

    def start_tls(self, context):
        """Runs the server's side of the handshake inside pre-login packets."""
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = context.wrap_bio(self.incoming, self.outgoing, server_side=True)
        while True:
            done = False
            try:
                tls.do_handshake()
                done = True
            except ssl.SSLWantReadError:
                pass
            pending = self.outgoing.read()
            if pending:
                self.sock.sendall(frame(PRELOGIN, pending))
            if done:
                break
            packet = read_packet(self)
            if packet is None:
                raise ConnectionError("the client left during the TLS handshake")
            self.incoming.write(packet[2])
        self.tls = tls
