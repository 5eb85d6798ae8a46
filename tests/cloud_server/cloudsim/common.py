"""Shared pieces: JSON answers, the API-key gate and reading the bearer token."""

import json
import urllib.parse

from aiohttp import web

from . import jwt


def json_response(body, status=200, headers=None, content_type="application/json"):
    text = body if isinstance(body, str) else json.dumps(body, ensure_ascii=False)
    resp = web.Response(text=text, status=status, headers=headers or {})
    resp.content_type = content_type
    resp.charset = "utf-8"
    return resp


def raw_query(request):
    """Query parameters decoded as PostgREST does: '+' is a space, then percent-decoding."""
    raw = request.raw_path.split("?", 1)
    if len(raw) < 2:
        return []
    return urllib.parse.parse_qsl(raw[1], keep_blank_values=True)


class ApiKeyError(Exception):
    def __init__(self, response):
        super().__init__("api key")
        self.response = response


def require_apikey(cloud, request):
    """Returns "anon" or "service" for the project key the request carries, as the gateway does."""
    key = request.headers.get("apikey")
    if key is None:
        key = dict(raw_query(request)).get("apikey")
    if not key:
        raise ApiKeyError(json_response(
            {"message": "No API key found in request",
             "hint": "No `apikey` request header or url param was found."}, 401))
    if key == cloud.anon_key:
        return "anon"
    if key == cloud.service_key:
        return "service"
    raise ApiKeyError(json_response(
        {"message": "Invalid API key",
         "hint": "Double check your Supabase `anon` or `service_role` API key."}, 401))


def bearer(request):
    """The token of `Authorization: Bearer …`, or None when the header is absent or not Bearer."""
    value = request.headers.get("Authorization", "")
    scheme, _, token = value.partition(" ")
    if scheme.lower() != "bearer" or not token.strip():
        return None
    return token.strip()


def decode_token(cloud, token, check_exp=True):
    return jwt.decode(token, cloud.jwt_secret, check_exp=check_exp)
