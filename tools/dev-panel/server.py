#!/usr/bin/env python3
"""The development panel: an HTTPS server speaking the Ostrel panel's
companion API on loopback, for tests and local runs. See README.md."""

import argparse
import importlib.util
import ipaddress
import json
import os
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
from http.server import ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import demo_data  # noqa: E402
from panel_core import ControlHandler, Panel, PanelHandler  # noqa: E402


def run_openssl(args, cwd):
    result = subprocess.run(["openssl"] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise SystemExit("dev-panel: openssl %s failed:\n%s" % (args[0], result.stderr.decode(errors="replace")))


def ensure_certificates(cert_dir, host):
    """A CA and a server certificate signed by it, made when missing."""
    cert_dir.mkdir(parents=True, exist_ok=True)
    ca_pem, ca_key = cert_dir / "ca.pem", cert_dir / "ca.key"
    server_pem, server_key = cert_dir / "server.pem", cert_dir / "server.key"
    # RSA, not ECDSA: Wine's certificate chain check refuses an ECDSA
    # signature whose r or s starts with a zero byte (about one signature in
    # 128), and the Windows tests reach this panel under Wine.
    key = ["-newkey", "rsa:2048", "-nodes"]
    if not (ca_pem.exists() and ca_key.exists()):
        run_openssl(["req", "-x509"] + key + ["-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
                     "-subj", "/CN=Ostrel Development Panel CA",
                     "-addext", "basicConstraints=critical,CA:TRUE",
                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"], cert_dir)
        server_pem.unlink(missing_ok=True)
    if not (server_pem.exists() and server_key.exists()):
        names = ["DNS:localhost", "IP:127.0.0.1", "IP:::1"]
        try:
            extra = "IP:" + str(ipaddress.ip_address(host))
        except ValueError:
            extra = "DNS:" + host
        if extra not in names and host not in ("", "0.0.0.0", "::"):
            names.append(extra)
        (cert_dir / "server.ext").write_text(
            "subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n"
            "keyUsage=critical,digitalSignature,keyEncipherment\n" % ",".join(names))
        run_openssl(["req"] + key + ["-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"], cert_dir)
        run_openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "825",
                     "-extfile", "server.ext", "-out", "server.pem"], cert_dir)
        (cert_dir / "server.csr").unlink(missing_ok=True)
    return ca_pem, server_pem, server_key


def load_endpoints(panel):
    folder = HERE / "endpoints"
    for path in sorted(folder.glob("*.py")):
        if path.name.startswith("_"):
            continue
        found = importlib.util.spec_from_file_location("dev_panel_endpoints." + path.stem, path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        module.register(panel)


class PanelServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that drop connections (the tests do, on purpose) are not news.
        pass


def write_ready_file(path, info):
    path = Path(path)
    tmp = path.with_name(path.name + ".tmp")
    tmp.write_text(json.dumps(info))
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description="Ostrel development panel")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert-dir")
    parser.add_argument("--ready-file")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    cert_dir = Path(args.cert_dir) if args.cert_dir else Path(tempfile.mkdtemp(prefix="ostrel-dev-panel-"))
    ca_pem, server_pem, server_key = ensure_certificates(cert_dir, args.host)

    panel = Panel(demo_data.make_demo())
    load_endpoints(panel)
    PanelHandler.panel = panel
    PanelHandler.verbose = args.verbose
    ControlHandler.panel = panel

    family_server = PanelServer
    if ":" in args.host:
        import socket

        class PanelServer6(PanelServer):
            address_family = socket.AF_INET6
        family_server = PanelServer6
    server = family_server((args.host, args.port), PanelHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(str(server_pem), str(server_key))
    # The handshake runs on the connection's own thread, not the accept loop.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)

    # The control interface is also served in plain HTTP on a loopback port
    # of its own, so that test harnesses need no TLS client for it.
    control = PanelServer(("127.0.0.1", 0), ControlHandler)
    threading.Thread(target=control.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()

    port = server.server_address[1]
    host_text = "[%s]" % args.host if ":" in args.host else args.host
    panel.origin = "https://%s:%d" % (host_text, port)

    def stop(signum, frame):
        raise SystemExit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    if args.ready_file:
        write_ready_file(args.ready_file, {"host": args.host, "port": port, "origin": panel.origin,
                                           "caFile": str(ca_pem.resolve()), "pid": os.getpid(),
                                           "controlPort": control.server_address[1],
                                           "controlOrigin": "http://127.0.0.1:%d" % control.server_address[1]})
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        control.server_close()


if __name__ == "__main__":
    main()
