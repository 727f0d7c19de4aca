-- The demo church's budget for this year: each kind of receipt and each
-- category spent on, month by month, a little above what last months did
-- (tithes 5 %, the rest as it came), so the balance screen and the dashboard
-- have actual against budget to show.
-- Applied after demo-finance.sql and demo-tesouraria.sql.

INSERT INTO `orcamento_receita` (`ano`, `mes`, `tipo`, `valor`)
SELECT YEAR(CURDATE()), s.seq, 'DÍZIMOS', ROUND(t.media * 1.05, -1)
FROM seq_1_to_12 s
CROSS JOIN (SELECT SUM(`receita`) / COUNT(DISTINCT DATE_FORMAT(`data`, '%Y%m')) AS media FROM `dizimo`
            WHERE `data` >= CURDATE() - INTERVAL 12 MONTH AND `estorno_de` IS NULL) t
WHERE t.media IS NOT NULL;

INSERT INTO `orcamento_receita` (`ano`, `mes`, `tipo`, `valor`)
SELECT YEAR(CURDATE()), s.seq, o.tipo, ROUND(o.media, -1)
FROM seq_1_to_12 s
CROSS JOIN (SELECT UPPER(TRIM(`culto`)) AS tipo, SUM(`receita`) / 12 AS media FROM `ofertas`
            WHERE `data` >= CURDATE() - INTERVAL 12 MONTH AND `culto` IS NOT NULL AND `estorno_de` IS NULL
            GROUP BY UPPER(TRIM(`culto`))) o
WHERE o.media > 0;

INSERT INTO `orcamento_despesa` (`ano`, `mes`, `cod_categoria`, `valor`)
SELECT YEAR(CURDATE()), s.seq, d.cod_categoria, ROUND(d.media, -1)
FROM seq_1_to_12 s
CROSS JOIN (SELECT `cod_categoria`, SUM(`despesa`) / 12 AS media FROM `despesa`
            WHERE `data` >= CURDATE() - INTERVAL 12 MONTH AND `cod_categoria` IS NOT NULL AND `estorno_de` IS NULL
            GROUP BY `cod_categoria`) d
WHERE d.media > 0;
