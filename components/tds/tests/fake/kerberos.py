"""The server's side of an integrated login: GSSAPI (SPNEGO or plain Kerberos
tokens) against the service keytab, as the principal MSSQLSvc/localhost:PORT
of the port the fake listens on."""
import sys

try:
    import gssapi
except ImportError:  # Debian's python3-gssapi, when another python3 runs the fake
    sys.path.append("/usr/lib/python3/dist-packages")
    import gssapi

GSSError = gssapi.exceptions.GSSError


class Acceptor:
    def __init__(self, port):
        name = gssapi.Name("MSSQLSvc/localhost:%d" % port, gssapi.NameType.kerberos_principal)
        self.context = gssapi.SecurityContext(creds=gssapi.Credentials(name=name, usage="accept"), usage="accept")

    def step(self, token):
        """The token to send back (possibly empty); raises GSSError."""
        return self.context.step(token) or b""

    @property
    def complete(self):
        return self.context.complete

    @property
    def principal(self):
        return str(self.context.initiator_name)
