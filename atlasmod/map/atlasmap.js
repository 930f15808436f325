// The map of the monitored stores. The host hands the store list to initStores() once the
// page has loaded: one text argument holding a JSON array of
// {"storeGuid": text, "storeName": text, "lng": number, "lat": number}.
// Everything runs offline: Leaflet draws the country outlines of outlines.js, and the
// marker-cluster plug-in groups stores that sit close together.
(function () {
    'use strict';

    var chinese = /^zh/i.test(navigator.language || '');
    var texts = {
        noStores: chinese ? '没有可显示的门店' : 'No stores to show',
        unreadable: chinese ? '门店列表无法读取' : 'The store list could not be read',
        invalid: chinese ? '%1 个门店的坐标无效，未显示' : '%1 stores without valid coordinates are not shown'
    };

    var map = L.map('map', {
        minZoom: 1,
        maxZoom: 16,
        worldCopyJump: true,
        zoomAnimation: false,
        fadeAnimation: false,
        markerZoomAnimation: false
    });
    map.attributionControl.setPrefix('Leaflet');
    map.fitWorld();

    if (window.atlasOutlines) {
        L.geoJSON(window.atlasOutlines, {
            interactive: false,
            attribution: 'Natural Earth',
            style: { color: '#8aa0b4', weight: 1, fillColor: '#3b4a5a', fillOpacity: 1 }
        }).addTo(map);
    }

    var clusters = L.markerClusterGroup({
        maxClusterRadius: 60,
        showCoverageOnHover: false,
        animate: false
    });
    clusters.addTo(map);

    var fitted = null;          // the stores' bounds last fitted (null: the whole world)
    var keepFitted = false;     // true until the operator moves the map
    var received = [];          // the arguments of every initStores() call, as they came

    function escapeHtml(text) {
        return String(text).replace(/[&<>"']/g, function (c) {
            return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
        });
    }

    function showNote(text) {
        var note = document.getElementById('note');
        note.textContent = text || '';
        note.hidden = !text;
    }

    function isCoordinate(value, limit) {
        return typeof value === 'number' && isFinite(value) && Math.abs(value) <= limit;
    }

    function storeMarker(store) {
        var name = String(store.storeName);
        var icon = L.divIcon({
            className: 'atlas-store',
            iconSize: [14, 14],
            html: '<span class="atlas-pin"></span><span class="atlas-name">' + escapeHtml(name) + '</span>'
        });
        var marker = L.marker([store.lat, store.lng], { icon: icon, title: name, alt: name, keyboard: false });
        marker.storeGuid = String(store.storeGuid);
        return marker;
    }

    function fit(bounds) {
        fitted = bounds;
        keepFitted = true;
        if (bounds) {
            map.fitBounds(bounds, { padding: [40, 40], maxZoom: 12, animate: false });
        } else {
            map.fitWorld({ animate: false });
        }
    }

    function parseStores(text) {
        try {
            var stores = JSON.parse(text);
            return Array.isArray(stores) ? stores : null;
        } catch (e) {
            return null;
        }
    }

    window.initStores = function (text) {
        received.push(Array.prototype.slice.call(arguments));
        clusters.clearLayers();

        var stores = typeof text === 'string' ? parseStores(text) : null;
        if (!stores) {
            showNote(texts.unreadable);
            fit(null);
            return 0;
        }

        var markers = [];
        var bounds = L.latLngBounds([]);
        stores.forEach(function (store) {
            if (store && isCoordinate(store.lng, 180) && isCoordinate(store.lat, 90)) {
                var marker = storeMarker(store);
                markers.push(marker);
                bounds.extend(marker.getLatLng());
            }
        });
        clusters.addLayers(markers);

        var skipped = stores.length - markers.length;
        if (stores.length === 0) {
            showNote(texts.noStores);
        } else if (skipped > 0) {
            showNote(texts.invalid.replace('%1', skipped));
        } else {
            showNote('');
        }
        fit(markers.length ? bounds : null);
        return markers.length;
    };

    // What the page was handed and what it shows, for the host's checks and for tests.
    window.atlasMap = {
        map: map,
        clusters: clusters,
        received: received,
        note: function () {
            var note = document.getElementById('note');
            return note.hidden ? '' : note.textContent;
        }
    };

    // Keep the stores in view when the window changes size, until the operator moves the map.
    ['mousedown', 'wheel', 'touchstart', 'keydown'].forEach(function (type) {
        map.getContainer().addEventListener(type, function () { keepFitted = false; });
    });
    map.on('resize', function () {
        if (keepFitted) {
            fit(fitted);
        }
    });
}());
